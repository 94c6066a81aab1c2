// A window of rows of one table of a data source, with a chosen list of fields. Without an
// order the rows are fetched one by one as NextRow reaches them; with an order they are all
// fetched at once and sorted. The window never reaches outside the table's rows.
//
//     DataQuery query(DataSource::GetDataSource("profiler"), "frames", "name, time", 0, -1, "");
//     while (query.NextRow()) {
//         Draw(query.Get("name"), query.Get("time"));
//     }
#pragma once

#include "core/Export.h"
#include "core/String.h"

#include <map>
#include <vector>

namespace KIV::Core
{

class DataSource;

class KIV_CORE_API DataQuery
{
public:
    DataQuery();  // no source and no rows
    // fields and order are lists separated by ","; a count of -1 takes every row from the
    // offset on.
    DataQuery(DataSource* source, const StringBase<char>& table, const StringBase<char>& fields, int offset,
              int count, const StringBase<char>& order);
    virtual ~DataQuery();

    // Runs the query again from the start, dropping the rows loaded before. Rows are sorted
    // field by field of the order, in ascending order, as numbers where both values are
    // numbers and as text otherwise; rows that compare equal keep the source's order.
    void ExecuteQuery(DataSource* source, const StringBase<char>& table, const StringBase<char>& fields,
                      int offset, int count, const StringBase<char>& order);

    // Rows
    bool NextRow();  // moves to the next row of the window; false past its end
    bool IsFieldSet(const StringBase<char>& name) const;  // the current row has a value for the field
    unsigned GetNumFields() const;                        // values in the current row

    // The current row's value of a field, by name or by position in the field list; the
    // empty text when there is no such value.
    StringBase<char> Get(const StringBase<char>& field) const;
    StringBase<char> Get(unsigned position) const;

private:
    const std::vector<StringBase<char>>* CurrentRow() const;

    std::vector<StringBase<char>> fieldList;
    DataSource* source = nullptr;
    StringBase<char> table;
    int currentRow = -1;
    int offset = -1;
    int rowCount = -1;
    std::vector<std::vector<StringBase<char>>> rows;
    std::map<StringBase<char>, unsigned> fieldPositions;
};

}
