// Named providers of tables of string rows, for the data-bound elements of the UI library.
// A source enters the registry under its name when it is built and leaves it when it dies;
// a table is addressed as "<source>.<table>". Listeners hear of rows added, removed and
// changed, and of the source's end; the source does not own them. Main thread only.
#pragma once

#include "core/Export.h"
#include "core/String.h"

#include <map>
#include <vector>

namespace KIV::Core
{

class DataSourceListener;

class KIV_CORE_API DataSource
{
public:
    // An empty name is replaced by the object's address in hexadecimal. A source of the
    // same name already registered is replaced in the registry (not destroyed).
    explicit DataSource(const StringBase<char>& name = StringBase<char>());
    DataSource(const DataSource& other);  // copies name and listeners; not registered
    DataSource& operator=(const DataSource& other);
    virtual ~DataSource();  // tells the listeners, then leaves the registry

    // What an implementation provides: the values of the named columns of one row.
    virtual void GetRow(std::vector<StringBase<char>>& row, const StringBase<char>& table, int rowIndex,
                        const std::vector<StringBase<char>>& columns) = 0;
    virtual int GetNumRows(const StringBase<char>& table) = 0;
    virtual void* GetScriptObject() const;  // null: no script binding

    // Registry
    static DataSource* GetDataSource(const StringBase<char>& name);  // null when none
    const StringBase<char>& GetDataSourceName() const;

    // Listeners, in attach order, each at most once; not owned
    void AttachListener(DataSourceListener* listener);
    void DetachListener(DataSourceListener* listener);

    // Column names with a meaning of their own in tree-shaped data
    static const StringBase<char> CHILD_SOURCE;  // "#child_data_source": the source of the row's children
    static const StringBase<char> DEPTH;         // "#depth": the row's depth in the tree
    static const StringBase<char> NUM_CHILDREN;  // "#num_children": the number of the row's children

protected:
    // Each goes to every listener in attach order; a listener may detach itself meanwhile.
    void NotifyRowAdd(const StringBase<char>& table, int firstRow, int count);
    void NotifyRowRemove(const StringBase<char>& table, int firstRow, int count);
    void NotifyRowChange(const StringBase<char>& table, int firstRow, int count);
    void NotifyRowChange(const StringBase<char>& table);

    // For GetRow: one entry per column, in column order, from the row's values by name. A
    // column without a value is logged and left empty.
    static void BuildRowEntries(std::vector<StringBase<char>>& row,
                                const std::map<StringBase<char>, StringBase<char>>& values,
                                const std::vector<StringBase<char>>& columns);

private:
    void Register();
    void Unregister();

    StringBase<char> name;
    std::vector<DataSourceListener*> listeners;

    // Every registered source by name; not owning. Built once while the core loads.
    static std::map<StringBase<char>, DataSource*> registry;
};

class KIV_CORE_API DataSourceListener
{
public:
    virtual ~DataSourceListener();

    virtual void OnDataSourceDestroy(DataSource* source);
    virtual void OnRowAdd(DataSource* source, const StringBase<char>& table, int firstRow, int count);
    virtual void OnRowRemove(DataSource* source, const StringBase<char>& table, int firstRow, int count);
    virtual void OnRowChange(DataSource* source, const StringBase<char>& table);  // the whole table
    virtual void OnRowChange(DataSource* source, const StringBase<char>& table, int firstRow, int count);

protected:
    // Reads "<source>.<table>". False, with a null source and an empty table, for an empty
    // text (silently) or for a text that is not exactly two names of which the first is
    // registered (logged).
    bool ParseDataSource(DataSource*& source, StringBase<char>& table, const StringBase<char>& text);
};

inline const StringBase<char>& DataSource::GetDataSourceName() const
{
    return name;
}

}
