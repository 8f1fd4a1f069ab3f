// The batch list's rules without a window: target names and paths, the exists test, adding
// files and folders, deleting and moving rows, and which rows a batch converts.
#include "framzel/app/batch/BatchRows.h"
#include "tests/support/IsolatedEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace fz::app;
namespace fs = std::filesystem;

// Builds rows whose source and target are both the given string, with state "not done" and a last
// field of 0.
BatchRows Rows(std::initializer_list<const char*> sources) {
    BatchRows rows;
    for (const char* source : sources)
        rows.push_back({source, source, kRowNotDone, 0});
    return rows;
}

// Gives the sources in row order, so the tests can compare whole lists at once.
std::vector<std::string> Sources(const BatchRows& rows) {
    std::vector<std::string> sources;
    for (const BatchRow& row : rows)
        sources.push_back(row.source);
    return sources;
}

TEST(BatchRowsTest, TargetNameAndPath) {
    const struct {
        const char* source;
        const char* target;
    } cases[] = {
        {"/v/clip.avi", "clip.mp4"},
        {"/v/clip.final.wmv", "clip.final.mp4"},
        {"/v/.avi", ".avi"},      // a dot at the name's start is no extension
        {"/v/noext", "noext"},    // no dot: unchanged
        {"/v.d/noext", "noext"},  // a dot in the folder does not count
        {"clip.MPG", "clip.mp4"}, // no folder at all
        {"/v/trailing.", "trailing.mp4"},
    };
    // The output folder is new and empty, so no target exists and every added row starts as not
    // done.
    BatchState state;
    state.outputFolder = fz::test::FreshWorkDir("names").string();
    for (const auto& c : cases) {
        ASSERT_TRUE(AddSource(state, c.source)) << c.source;
        EXPECT_EQ(state.rows.back().target, c.target) << c.source;
        EXPECT_EQ(state.rows.back().state, kRowNotDone) << c.source;
    }
    // Long paths are kept whole, never cut to a fixed buffer.
    const std::string longName(300, 'n');
    ASSERT_TRUE(AddSource(state, "/v/" + longName + ".avi"));
    EXPECT_EQ(state.rows.back().target, longName + ".mp4");
    // The 300-character name appears whole in the full target path as well.
    EXPECT_EQ(RowTargetPath("/out", state.rows.back()), "/out/" + longName + ".mp4");

    const BatchRow row{"/v/clip.avi", "clip.mp4", kRowNotDone, 0};
    // With or without a trailing slash on the folder the path is the same, "/out/clip.mp4", with
    // no doubled slash.
    EXPECT_EQ(RowTargetPath("/out", row), "/out/clip.mp4");
    EXPECT_EQ(RowTargetPath("/out/", row), "/out/clip.mp4");
    // An empty folder still gets the separator, giving "/clip.mp4".
    EXPECT_EQ(RowTargetPath("", row), "/clip.mp4");
}

TEST(BatchRowsTest, StateTellsWhetherTheTargetExistsWithContent) {
    const fs::path out = fz::test::FreshWorkDir("exists");
    fz::test::WriteFile(out / "full.mp4", "MP4");
    fz::test::WriteFile(out / "empty.mp4", "");
    // A directory named like a target must not count as an existing movie.
    fs::create_directory(out / "folder.mp4");
    BatchState state;
    state.outputFolder = out.string();
    for (const char* source : {"/v/full.avi", "/v/empty.avi", "/v/folder.avi", "/v/none.avi"})
        ASSERT_TRUE(AddSource(state, source));
    // Only full.mp4, which has content, makes its row done. The empty file leaves its row not
    // done.
    EXPECT_EQ(state.rows[0].state, kRowDone);
    EXPECT_EQ(state.rows[1].state, kRowNotDone);
    EXPECT_EQ(state.rows[2].state, kRowNotDone); // a folder is no movie
    EXPECT_EQ(state.rows[3].state, kRowNotDone);

    // A new output folder recomputes every row.
    const fs::path other = fz::test::FreshWorkDir("exists-other");
    fz::test::WriteFile(other / "none.mp4", "MP4 data");
    // Setting this row to failed shows that the recompute below replaces any state, failed
    // included.
    state.rows[1].state = kRowFailed;
    // A trailing slash on the new folder is accepted.
    state.outputFolder = other.string() + "/";
    RecomputeStates(state);
    EXPECT_EQ(state.rows[0].state, kRowNotDone);
    EXPECT_EQ(state.rows[1].state, kRowNotDone);
    EXPECT_EQ(state.rows[3].state, kRowDone);
}

TEST(BatchRowsTest, AListedPathIsNotAddedAgainWhateverItsLetterCase) {
    BatchState state;
    EXPECT_TRUE(AddSource(state, "/v/Clip.avi"));
    // The ASCII letters differ only in case, so the path counts as already listed and is refused.
    EXPECT_FALSE(AddSource(state, "/V/cLIP.AVI"));
    EXPECT_TRUE(AddSource(state, "/v/Clip.avi2"));
    // Multibyte names compare byte for byte: "É" and "é" are different files.
    EXPECT_TRUE(AddSource(state, "/v/\xC3\x89t\xC3\xA9.avi"));
    EXPECT_TRUE(AddSource(state, "/v/\xC3\xA9t\xC3\xA9.avi"));
    // Only the ASCII letters differ in case from the second multibyte name, so this one is
    // refused. That leaves 4 rows.
    EXPECT_FALSE(AddSource(state, "/V/\xC3\xA9T\xC3\xA9.AVI"));
    EXPECT_EQ(state.rows.size(), 4u);
}

TEST(BatchRowsTest, AddFolderPutsEveryAviFileFirst) {
    const fs::path in = fz::test::FreshWorkDir("folder");
    for (const char* name :
         {"b.wmv", "a.mpg", "c.MPEG", "z.avi", "d.asf", "y.AVI", "note.txt", "a.avi.bak"})
        fz::test::WriteFile(in / name, "x");
    // The sub.avi directory and the file inside it are not added: the count below is 5.
    fs::create_directory(in / "sub.avi");
    fz::test::WriteFile(in / "sub.avi" / "deep.avi", "x");

    BatchState state;
    state.outputFolder = in.string();
    ASSERT_TRUE(AddSource(state, (in / "A.MPG").string())); // already listed, letter case aside
    // Five files are added: z.avi, y.AVI, c.MPEG, d.asf and b.wmv. a.mpg matches the A.MPG row
    // already listed, and note.txt and a.avi.bak are skipped.
    EXPECT_EQ(AddFolder(state, in.string() + "/"), 5);
    const std::vector<std::string> sources = Sources(state.rows);
    ASSERT_EQ(sources.size(), 6u);
    const std::string folder = in.string() + "/";
    // The .avi files (in the file system's order) come before everything else.
    const std::vector<std::string> avis = {sources[1], sources[2]};
    EXPECT_TRUE((avis == std::vector<std::string>{folder + "z.avi", folder + "y.AVI"}) ||
                (avis == std::vector<std::string>{folder + "y.AVI", folder + "z.avi"}));
    EXPECT_EQ(sources[3], folder + "c.MPEG");
    EXPECT_EQ(sources[4], folder + "d.asf");
    EXPECT_EQ(sources[5], folder + "b.wmv");
    // Every file is already listed, so a second call adds 0. A missing folder also gives 0 instead
    // of an error.
    EXPECT_EQ(AddFolder(state, in.string()), 0); // the same folder again adds nothing
    EXPECT_EQ(AddFolder(state, (in / "missing").string()), 0);
}

TEST(BatchRowsTest, DeleteSelectsTheRowBeforeTheFirstDeleted) {
    const struct {
        std::vector<int> selected;
        std::vector<std::string> left;
        std::optional<int> select;
    } cases[] = {
        {{4, 2}, {"0", "1", "3", "5"}, 1},
        {{0}, {"1", "2", "3", "4", "5"}, 0},
        {{0, 1, 2, 3, 4, 5}, {}, std::nullopt},
        {{5}, {"0", "1", "2", "3", "4"}, 4},
        {{}, {"0", "1", "2", "3", "4", "5"}, std::nullopt},
        {{9, -1}, {"0", "1", "2", "3", "4", "5"}, std::nullopt},
    };
    // Order in the selection does not matter: {4, 2} deletes 2 and 4 and selects index 1. The
    // out-of-range indices 9 and -1 delete nothing and select nothing.
    for (const auto& c : cases) {
        BatchRows rows = Rows({"0", "1", "2", "3", "4", "5"});
        EXPECT_EQ(DeleteRows(rows, c.selected), c.select);
        EXPECT_EQ(Sources(rows), c.left);
    }
}

TEST(BatchRowsTest, UpAndDownMoveOneSelectedRowWithinTheList) {
    const struct {
        bool up;
        std::vector<int> selected;
        std::optional<int> moved;
        std::vector<std::string> order;
    } cases[] = {
        {true, {1}, 0, {"b", "a", "c"}},
        {false, {1}, 2, {"a", "c", "b"}},
        {true, {0}, std::nullopt, {"a", "b", "c"}},  // first row up
        {false, {2}, std::nullopt, {"a", "b", "c"}}, // last row down
        {true, {1, 2}, std::nullopt, {"a", "b", "c"}},
        {false, {0, 1}, std::nullopt, {"a", "b", "c"}},
        {true, {}, std::nullopt, {"a", "b", "c"}},
        {false, {7}, std::nullopt, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        BatchRows rows = Rows({"a", "b", "c"});
        // Marking only "b" as failed lets the loop below show that a row's state moves with its
        // source.
        rows[1].state = kRowFailed;
        // A move happens only when exactly one row is selected and it is not at the edge in that
        // direction. Otherwise the result is nullopt and the order stays.
        const auto moved = c.up ? MoveRowUp(rows, c.selected) : MoveRowDown(rows, c.selected);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(Sources(rows), c.order);
        // A row moves with all its columns.
        for (const BatchRow& row : rows)
            EXPECT_EQ(row.state, row.source == "b" ? kRowFailed : kRowNotDone);
    }
}

TEST(BatchRowsTest, OnlyNotDoneRowsAreConvertedUnlessOverwriting) {
    BatchRows rows = Rows({"a", "b", "c", "d"});
    rows[0].state = kRowDone;
    rows[1].state = kRowFailed;
    // A row in conversion is not picked again without overwrite. With overwrite, every state is
    // picked.
    rows[2].state = kRowConverting;
    rows[3].state = kRowDone;
    EXPECT_FALSE(HasWork(rows, false));
    EXPECT_TRUE(HasWork(rows, true));
    for (const BatchRow& row : rows) {
        EXPECT_FALSE(IsToConvert(row, false));
        EXPECT_TRUE(IsToConvert(row, true));
    }
    rows[2].state = kRowNotDone;
    EXPECT_TRUE(HasWork(rows, false));
    // An empty list has no work, even with overwrite on.
    EXPECT_FALSE(HasWork(BatchRows{}, true));
}

} // namespace
