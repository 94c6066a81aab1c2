/*
 * Runs DataQuery over small in-memory sources and checks the rows it yields, the rows it asks its
 * source for and the errors it logs. A query is given a table, a field list, an offset, a count
 * and an order. NextRow then steps through the window, and Get reads fields of the current row.
 * PlantSource records each requested index, so the tests can tell reading row by row from reading
 * everything up front. An unordered query reads a row only when NextRow reaches it, while an
 * ordered one has read its rows by the end of construction.
 */
#include "core/DataQuery.h"

#include "core/DataSource.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace KIV::Core;
using KIV::Core::Testing::CommaLocale;
using KIV::Core::Testing::LogCapture;

namespace
{

using Text = StringBase<char>;

// The table "plants" has 10 rows: row i is named "plant<i>", has (i * 7) % 10 seeds, and a
// kind that alternates between "tree" and "crop". The source counts the rows it was asked for.
class PlantSource : public DataSource
{
public:
    PlantSource() : DataSource("plants_source") {}

    void GetRow(std::vector<Text>& row, const Text& table, int rowIndex, const std::vector<Text>& columns) override
    {
        // Recorded before the range check, so a request for a row outside the table shows up too.
        requested.push_back(rowIndex);
        std::map<Text, Text> values;
        if (table == Text("plants") && rowIndex >= 0 && rowIndex < 10) {
            values[Text("name")] = Text(32, "plant%d", rowIndex);
            // 7 and 10 share no factor, so the ten rows get ten different seed counts and sorting
            // by seeds has no ties. Row 4, for example, gets 28 % 10 = 8.
            values[Text("seeds")] = Text(32, "%d", (rowIndex * 7) % 10);
            values[Text("kind")] = rowIndex % 2 ? Text("crop") : Text("tree");
        }
        // For an unknown table or row the map is still empty here, so the requested columns are
        // handled as missing ones.
        BuildRowEntries(row, values, columns);
    }

    int GetNumRows(const Text& table) override { return table == Text("plants") ? 10 : 0; }

    std::vector<int> requested;
};

// Drains the query from its current position and collects one field. Rows already passed by
// NextRow are not included, and the query is at its end afterwards.
std::vector<std::string> Column(DataQuery& query, const char* field)
{
    std::vector<std::string> values;
    while (query.NextRow()) {
        values.push_back(query.Get(field).CString());
    }
    return values;
}

}

TEST(DataQuery, UsageExample)
{
    PlantSource source;
    DataQuery query(&source, "plants", "name, seeds", 0, 3, "");
    ASSERT_TRUE(query.NextRow());
    EXPECT_EQ(query.GetNumFields(), 2u);
    EXPECT_TRUE(query.IsFieldSet("name"));
    EXPECT_TRUE(query.IsFieldSet("seeds"));
    EXPECT_FALSE(query.IsFieldSet("kind"));
    EXPECT_EQ(query.Get("name"), Text("plant0"));
    // Indexes follow the order of the field list, so 1 is "seeds", and plant0 has 0 of them.
    EXPECT_EQ(query.Get(1u), Text("0"));
    ASSERT_TRUE(query.NextRow());
    EXPECT_EQ(query.Get("seeds"), Text("7"));
    ASSERT_TRUE(query.NextRow());
    EXPECT_FALSE(query.NextRow());
    // Asking again after the end must keep returning false instead of wrapping round or reading
    // on.
    EXPECT_FALSE(query.NextRow());
}

TEST(DataQuery, RowsAreFetchedAsTheyAreReached)
{
    PlantSource source;
    DataQuery query(&source, "plants", "name", 4, 2, "");
    // Without an order, construction alone must not fetch a row.
    EXPECT_TRUE(source.requested.empty());
    ASSERT_TRUE(query.NextRow());
    EXPECT_EQ(source.requested, (std::vector<int>{4}));
    ASSERT_TRUE(query.NextRow());
    EXPECT_EQ(source.requested, (std::vector<int>{4, 5}));
}

TEST(DataQuery, Windows)
{
    struct Case
    {
        int offset;
        int count;
        int rows;
        // First name expected, or null when the window holds no rows.
        const char* first;
    };
    // An offset past the end once gave a negative count and a query that never ended; a
    // window reaching past the table asked the source for rows it does not have.
    const Case cases[] = {
        {0, -1, 10, "plant0"},  {3, -1, 7, "plant3"}, {3, 2, 2, "plant3"}, {9, -1, 1, "plant9"},
        {10, -1, 0, nullptr},   {25, -1, 0, nullptr}, {8, 5, 2, "plant8"}, {0, 0, 0, nullptr},
        {-4, 2, 2, "plant0"},
    };
    // A count of -1 means up to the end of the table, so offset 3 leaves 7 rows. Offset 8 with
    // count 5 is cut to the 2 rows that exist. Offset -4 is treated as 0 and the count of 2 is
    // kept whole, giving plant0 and plant1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
        // A new source for each case keeps the requested indexes of one window apart from the
        // next.
        PlantSource source;
        DataQuery query(&source, "plants", "name", c.offset, c.count, "");
        std::vector<std::string> names = Column(query, "name");
        ASSERT_EQ(static_cast<int>(names.size()), c.rows);
        // An empty window has no names[0] to read.
        if (c.first) {
            EXPECT_EQ(names[0], c.first);
        }
        for (int index : source.requested) {
            EXPECT_GE(index, 0);
            EXPECT_LT(index, 10);
        }
    }
}

TEST(DataQuery, OrderedRows)
{
    struct Case
    {
        const char* order;
        std::vector<std::string> names;
    };
    // seeds of plant0..plant9: 0 7 4 1 8 5 2 9 6 3; kinds alternate tree, crop.
    const Case cases[] = {
        {"seeds", {"plant0", "plant3", "plant6", "plant9", "plant2", "plant5", "plant8", "plant1", "plant4",
                   "plant7"}},
        {"kind", {"plant1", "plant3", "plant5", "plant7", "plant9", "plant0", "plant2", "plant4", "plant6",
                  "plant8"}},
        {"kind, seeds", {"plant3", "plant9", "plant5", "plant1", "plant7", "plant0", "plant6", "plant2",
                         "plant8", "plant4"}},
    };
    // Rows with equal keys keep their source order: "kind" alone lists the crops as 1, 3, 5, 7, 9.
    // Adding seeds as second key reorders them to 3, 9, 5, 1, 7, whose seeds are 1, 3, 5, 7, 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        PlantSource source;
        DataQuery query(&source, "plants", "name, seeds, kind", 0, -1, c.order);
        // Checked before Column steps through the query, which shows that sorting had already read
        // all ten rows.
        EXPECT_EQ(source.requested.size(), 10u);
        EXPECT_EQ(Column(query, "name"), c.names);
    }
}

TEST(DataQuery, NumbersSortAsNumbers)
{
    class Scores : public DataSource
    {
    public:
        Scores() : DataSource("scores") {}
        void GetRow(std::vector<Text>& row, const Text&, int rowIndex, const std::vector<Text>& columns) override
        {
            static const char* const values[] = {"10", "9.75", "-2.5", "100", "abc"};
            // The index is used unchecked, so this relies on the query staying within the 5 rows
            // reported by GetNumRows.
            BuildRowEntries(row, {{Text("value"), Text(values[rowIndex])}}, columns);
        }
        int GetNumRows(const Text&) override { return 5; }
    };
    // Compared as text, "10" and "100" would come before "9.75". The value that is not a number
    // goes last.
    const std::vector<std::string> expected{"-2.5", "9.75", "10", "100", "abc"};
    Scores source;
    DataQuery query(&source, "any", "value", 0, -1, "value");
    EXPECT_EQ(Column(query, "value"), expected);

    // The same order in a host program whose locale writes numbers with a decimal comma.
    CommaLocale comma;
    // Without such a locale the second query would only repeat the first, so the test fails here
    // instead of passing without proof.
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    // Built while the locale is active, because an ordered query reads its rows during
    // construction.
    DataQuery again(&source, "any", "value", 0, -1, "value");
    EXPECT_EQ(Column(again, "value"), expected);
}

TEST(DataQuery, ExecutingAgainStartsOver)
{
    PlantSource source;
    DataQuery query(&source, "plants", "name", 0, -1, "");
    ASSERT_TRUE(query.NextRow());
    ASSERT_TRUE(query.NextRow());
    // Run in the middle of a result: the old row, field list and position must all be dropped.
    query.ExecuteQuery(&source, "plants", "seeds", 5, -1, "");
    EXPECT_EQ(query.GetNumFields(), 0u);
    ASSERT_TRUE(query.NextRow());
    EXPECT_EQ(query.Get("seeds"), Text("5"));
    // "name" belonged to the previous query, and a field that is not set reads as empty text.
    EXPECT_TRUE(query.Get("name").Empty());

    // A copy carries on from the original's position but moves independently. It steps to plant6
    // with 42 % 10 = 2 seeds, while the original stays on plant5 with 5.
    DataQuery copy(query);
    ASSERT_TRUE(copy.NextRow());
    EXPECT_EQ(copy.Get("seeds"), Text("2"));
    EXPECT_EQ(query.Get("seeds"), Text("5"));
}

TEST(DataQuery, BeforeTheFirstRow)
{
    DataQuery empty;
    EXPECT_FALSE(empty.NextRow());
    EXPECT_EQ(empty.GetNumFields(), 0u);
    EXPECT_FALSE(empty.IsFieldSet("name"));
    EXPECT_TRUE(empty.Get(0u).Empty());

    PlantSource source;
    DataQuery query(&source, "plants", "name", 0, -1, "");
    // Fields count as set only once a row is loaded, even though the field list is already known.
    EXPECT_EQ(query.GetNumFields(), 0u);
    EXPECT_FALSE(query.IsFieldSet("name"));
}

TEST(DataQuery, Failures)
{
    LogCapture capture;
    // The error comes from construction or the first NextRow and is logged once for both.
    DataQuery query(nullptr, "plants", "name", 0, -1, "");
    EXPECT_FALSE(query.NextRow());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Data query on table plants has no data source\n");

    capture.lines.clear();
    PlantSource source;
    // An unknown order field is logged, and the rows then come in source order.
    DataQuery ordered(&source, "plants", "name", 0, 2, "height");
    EXPECT_EQ(Column(ordered, "name"), (std::vector<std::string>{"plant0", "plant1"}));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text, "Data query cannot order by height, which is not one of its fields\n");

    capture.lines.clear();
    DataQuery missing(&source, "plants", "name, height", 0, 1, "");
    ASSERT_TRUE(missing.NextRow());
    EXPECT_EQ(missing.GetNumFields(), 2u);
    // A field the source lacks still counts as set, but its text is empty.
    EXPECT_TRUE(missing.IsFieldSet("height"));
    EXPECT_TRUE(missing.Get("height").Empty());
    EXPECT_TRUE(capture.Contains("Failed to find required data source column height"));
}
