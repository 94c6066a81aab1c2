// The data-source registry, listener notification and the parsing of "<source>.<table>".
#include "core/DataSource.h"

#include "core/Log.h"
#include "core/StringUtilities.h"

#include <algorithm>  // Required for: std::find
#include <cstdint>    // Required for: uintptr_t, the name of an unnamed source

namespace KIV::Core
{

// The column names and the registry are built with the core's other globals, in order, in
// CoreLibrary.cpp.

DataSource::DataSource(const StringBase<char>& name) : name(name)
{
    // The parameter hides the member of the same name, so this-> is what makes the test and the
    // formatting act on the stored name.
    if (this->name.Empty()) {
        // The whole address: two unnamed sources never share a name on a 64-bit system.
        this->name.FormatString(32, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    }
    // This runs before the derived class's constructor body, so a look-up by name can already
    // return the source while its tables are still being set up.
    Register();
}

// A look-up by the shared name still returns the original, and the copy's destruction leaves that
// entry alone because Unregister compares addresses.
DataSource::DataSource(const DataSource& other) : name(other.name), listeners(other.listeners)
{
}

DataSource& DataSource::operator=(const DataSource& other)
{
    if (this != &other) {
        name = other.name;
        listeners = other.listeners;
    }
    return *this;
}

// The derived part is already gone here, so a listener may use the pointer to recognise the source
// but must not ask it for rows. The source can still be found by name until Unregister runs.
DataSource::~DataSource()
{
    // The loop walks a copy because a listener may call DetachListener from its callback, which
    // would invalidate iterators into the member. A listener detached by another one during the
    // round is still called, so it must stay alive until the round ends.
    std::vector<DataSourceListener*> told(listeners);
    for (DataSourceListener* listener : told) {
        listener->OnDataSourceDestroy(this);
    }
    Unregister();
    listeners.clear();
}

void DataSource::Register()
{
    // If A and then B register as "stats", the entry points to B. Destroying A later leaves it in
    // place, and destroying B removes it without bringing A back.
    registry[name] = this;
}

void DataSource::Unregister()
{
    // A source assigned a new name after it registered is still filed under its first one:
    // every entry that refers to this source goes, not only the one of its current name.
    for (auto entry = registry.begin(); entry != registry.end();) {
        if (entry->second == this) {
            // Erasing invalidates the iterator, so the loop continues from the one erase returns
            // and advances by hand otherwise.
            entry = registry.erase(entry);
        } else {
            ++entry;
        }
    }
}

void* DataSource::GetScriptObject() const
{
    return nullptr;
}

DataSource* DataSource::GetDataSource(const StringBase<char>& name)
{
    // Using find keeps a failed look-up from adding a null entry, as operator[] would.
    auto found = registry.find(name);
    return found == registry.end() ? nullptr : found->second;
}

void DataSource::AttachListener(DataSourceListener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void DataSource::DetachListener(DataSourceListener* listener)
{
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}

void DataSource::NotifyRowAdd(const StringBase<char>& table, int firstRow, int count)
{
    // A listener attached during this round is not in the copy and first hears of the next event.
    std::vector<DataSourceListener*> told(listeners);
    for (DataSourceListener* listener : told) {
        listener->OnRowAdd(this, table, firstRow, count);
    }
}

void DataSource::NotifyRowRemove(const StringBase<char>& table, int firstRow, int count)
{
    std::vector<DataSourceListener*> told(listeners);
    for (DataSourceListener* listener : told) {
        listener->OnRowRemove(this, table, firstRow, count);
    }
}

void DataSource::NotifyRowChange(const StringBase<char>& table, int firstRow, int count)
{
    std::vector<DataSourceListener*> told(listeners);
    for (DataSourceListener* listener : told) {
        listener->OnRowChange(this, table, firstRow, count);
    }
}

// This reaches only the OnRowChange overload without a range, so a listener that overrides just
// the ranged one does not react.
void DataSource::NotifyRowChange(const StringBase<char>& table)
{
    std::vector<DataSourceListener*> told(listeners);
    for (DataSourceListener* listener : told) {
        listener->OnRowChange(this, table);
    }
}

// Entries are appended and the row is not cleared, so positions match the columns only if it
// arrives empty.
void DataSource::BuildRowEntries(std::vector<StringBase<char>>& row,
                                 const std::map<StringBase<char>, StringBase<char>>& values,
                                 const std::vector<StringBase<char>>& columns)
{
    for (const StringBase<char>& column : columns) {
        auto found = values.find(column);
        if (found == values.end()) {
            Log::Message("kiv.core", Log::Error, "Failed to find required data source column %s", column.CString());
            // The placeholder keeps later values in position: columns a, b, c with no value for b
            // give three entries, the middle one empty.
            row.push_back(StringBase<char>());
        } else {
            row.push_back(found->second);
        }
    }
}

DataSourceListener::~DataSourceListener() = default;

void DataSourceListener::OnDataSourceDestroy(DataSource*)
{
}

void DataSourceListener::OnRowAdd(DataSource*, const StringBase<char>&, int, int)
{
}

void DataSourceListener::OnRowRemove(DataSource*, const StringBase<char>&, int, int)
{
}

void DataSourceListener::OnRowChange(DataSource*, const StringBase<char>&)
{
}

void DataSourceListener::OnRowChange(DataSource*, const StringBase<char>&, int, int)
{
}

bool DataSourceListener::ParseDataSource(DataSource*& source, StringBase<char>& table, const StringBase<char>& text)
{
    // Both outputs are reset before the text is read, so text must not be the same object as
    // table.
    source = nullptr;
    table = StringBase<char>();
    if (text.Empty()) {
        return false;
    }
    std::vector<StringBase<char>> items;
    StringUtilities::ExpandString(items, text, '.');
    DataSource* found = items.size() == 2 ? DataSource::GetDataSource(items[0]) : nullptr;
    // A non-null source implies exactly two items, which makes reading items[1] valid. Whether the
    // source knows the table is not checked.
    if (!found || items[1].Empty()) {
        Log::Message("kiv.core", Log::Error, "Bad data source name %s", text.CString());
        return false;
    }
    source = found;
    table = items[1];
    return true;
}

}
