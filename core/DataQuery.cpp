// Running a query: the window of rows, their loading and their order.
#include "core/DataQuery.h"

#include "core/CLocale.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/StringUtilities.h"

#include <algorithm>  // Required for: std::stable_sort

namespace KIV::Core
{

namespace
{

// A value counts as a number only when the whole text is one.
bool ReadNumber(const StringBase<char>& text, double& out)
{
    // Without this, empty text would pass as 0: nothing is read, so the end found equals the end
    // of the text.
    if (text.Empty()) {
        return false;
    }
    char* end = nullptr;
    out = CLocale::ToDouble(text.CString(), &end);
    // "12px" stops after two of its four characters, so it is text.
    return end == text.CString() + text.Length();
}

// Two numbers compare by value, so "9" comes before "10"; if either is not a number, both compare
// as text. "1" and "1.0" tie, as neither comes before the other.
bool ValueBefore(const StringBase<char>& a, const StringBase<char>& b)
{
    double x = 0.0;
    double y = 0.0;
    if (ReadNumber(a, x) && ReadNumber(b, y)) {
        return x < y;
    }
    return a < b;
}

}

DataQuery::DataQuery() = default;

DataQuery::DataQuery(DataSource* source, const StringBase<char>& table, const StringBase<char>& fields, int offset,
                     int count, const StringBase<char>& order)
{
    ExecuteQuery(source, table, fields, offset, count, order);
}

DataQuery::~DataQuery() = default;

// Drops the last query's state, so one object can run several queries. The source pointer is kept
// for NextRow, which may fetch rows long after this returns, so the source must still be alive
// then.
void DataQuery::ExecuteQuery(DataSource* source, const StringBase<char>& table, const StringBase<char>& fields,
                             int offset, int count, const StringBase<char>& order)
{
    this->source = source;
    this->table = table;
    this->offset = offset < 0 ? 0 : offset;
    fieldList.clear();
    fieldPositions.clear();
    rows.clear();
    currentRow = -1;
    rowCount = 0;

    StringUtilities::ExpandString(fieldList, fields, ',');
    for (unsigned i = 0; i < fieldList.size(); ++i) {
        // emplace keeps the first position of a repeated name: with "a,b,a", a is found at 0.
        fieldPositions.emplace(fieldList[i], i);
    }

    // rowCount is already 0 here, so NextRow ends at once and never uses the null source.
    if (!source) {
        Log::Message("kiv.core", Log::Error, "Data query on table %s has no data source", table.CString());
        return;
    }

    // The window is cut to the rows the table has, so GetRow is never asked for a row
    // outside it, and an offset past the end gives no rows at all.
    int available = source->GetNumRows(table) - this->offset;
    if (available < 0) {
        available = 0;
    }
    // A negative count means all the rest. With 10 rows and offset 7, 3 are available: count 5
    // gives 3, count 2 gives 2 and -1 gives 3.
    rowCount = count < 0 || count > available ? available : count;

    // Unordered rows are left for NextRow to fetch one at a time.
    if (order.Empty()) {
        return;
    }
    // Sorting needs the whole window in memory. The window is cut first, so the order applies
    // within it and not across the table.
    rows.resize(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        source->GetRow(rows[i], table, this->offset + i, fieldList);
    }
    std::vector<StringBase<char>> orderFields;
    StringUtilities::ExpandString(orderFields, order, ',');
    std::vector<unsigned> keys;
    for (const StringBase<char>& field : orderFields) {
        auto found = fieldPositions.find(field);
        if (found == fieldPositions.end()) {
            // An unknown field is left out of the keys; the others still order the rows.
            Log::Message("kiv.core", Log::Error, "Data query cannot order by %s, which is not one of its fields",
                         field.CString());
        } else {
            keys.push_back(found->second);
        }
    }
    // Stands in for a value that a short row does not have, so such a row compares as if it were
    // empty there.
    const StringBase<char> none;
    // Stable, so rows that tie on every key stay in the source's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [&keys, &none](const std::vector<StringBase<char>>& a, const std::vector<StringBase<char>>& b) {
                         for (unsigned key : keys) {
                             const StringBase<char>& x = key < a.size() ? a[key] : none;
                             const StringBase<char>& y = key < b.size() ? b[key] : none;
                             if (ValueBefore(x, y)) {
                                 return true;
                             }
                             // Neither before the other is a tie, which passes to the next key;
                             // the first key that differs decides.
                             if (ValueBefore(y, x)) {
                                 return false;
                             }
                         }
                         return false;
                     });
}

bool DataQuery::NextRow()
{
    if (currentRow + 1 >= rowCount) {
        // Parks the cursor past the last row, so CurrentRow gives null and further calls keep
        // returning false.
        currentRow = rowCount;
        return false;
    }
    ++currentRow;
    // True only for rows not loaded by the sort. The cursor moves one step at a time, so the row
    // added lands at index currentRow. Adding may move the rows, so a pointer from CurrentRow must
    // not be kept across this call.
    if (currentRow >= static_cast<int>(rows.size())) {
        rows.emplace_back();
        source->GetRow(rows.back(), table, offset + currentRow, fieldList);
    }
    return true;
}

const std::vector<StringBase<char>>* DataQuery::CurrentRow() const
{
    // Null before the first NextRow, when the cursor is -1, and after the last row.
    if (currentRow < 0 || currentRow >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    return &rows[currentRow];
}

bool DataQuery::IsFieldSet(const StringBase<char>& name) const
{
    const std::vector<StringBase<char>>* row = CurrentRow();
    auto found = fieldPositions.find(name);
    // A known field still counts as unset when the row is too short to reach its position.
    return row && found != fieldPositions.end() && found->second < row->size();
}

unsigned DataQuery::GetNumFields() const
{
    const std::vector<StringBase<char>>* row = CurrentRow();
    return row ? static_cast<unsigned>(row->size()) : 0;
}

StringBase<char> DataQuery::Get(const StringBase<char>& field) const
{
    auto found = fieldPositions.find(field);
    // An unknown field reads as an empty string, just as an unset one does; IsFieldSet tells a
    // missing value from an empty one.
    return found == fieldPositions.end() ? StringBase<char>() : Get(found->second);
}

StringBase<char> DataQuery::Get(unsigned position) const
{
    const std::vector<StringBase<char>>* row = CurrentRow();
    return row && position < row->size() ? (*row)[position] : StringBase<char>();
}

}
