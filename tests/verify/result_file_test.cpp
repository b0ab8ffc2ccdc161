#include "verify/result_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "verify/system_texts.h"

namespace {

class ResultFileTest : public ::testing::Test {
protected:
    ResultFileTest()
    {
        std::string pattern = ::testing::TempDir() + "result_file_XXXXXX";
        directory = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    ~ResultFileTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    [[nodiscard]] std::string path() const { return directory + RESULT_FILE_NAME; }
    [[nodiscard]] std::string content() const
    {
        std::ifstream file(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& text) const
    {
        std::ofstream(path(), std::ios::binary) << text;
    }

    std::string directory;
};

TEST_F(ResultFileTest, MissingFileIsCreatedEmptyThenLinesAreAppended)
{
    ResultFile resultFile;
    ASSERT_TRUE(OpenResultFile(resultFile, directory));
    ASSERT_TRUE(std::filesystem::exists(path()));
    EXPECT_EQ(std::filesystem::file_size(path()), 0U);

    AppendResultLine(resultFile, "127.0.0.1:8080");
    AppendResultLine(resultFile, "");
    EXPECT_EQ(content(), "127.0.0.1:8080\r\n\r\n");
}

TEST_F(ResultFileTest, ExistingLinesStayAndNewOnesFollowThem)
{
    write("old:1\r\n");
    ResultFile resultFile;
    ASSERT_TRUE(OpenResultFile(resultFile, directory));
    EXPECT_EQ(content(), "old:1\r\n");

    AppendResultLine(resultFile, "\xB4\xFA\xC0\xED:1");  // bytes kept as they are
    EXPECT_EQ(content(), "old:1\r\n\xB4\xFA\xC0\xED:1\r\n");
}

TEST_F(ResultFileTest, TwoProgramsSharingTheFileNeverOverwriteEachOther)
{
    ResultFile first;
    ResultFile second;
    ASSERT_TRUE(OpenResultFile(first, directory));
    AppendResultLine(first, "a:1");
    ASSERT_TRUE(OpenResultFile(second, directory));  // opened later, its position at the start
    AppendResultLine(second, "b:2");
    AppendResultLine(first, "c:3");
    EXPECT_EQ(content(), "a:1\r\nb:2\r\nc:3\r\n");
}

TEST_F(ResultFileTest, UnusableDirectoryLeavesNoFileAndSavesNothing)
{
    ResultFile resultFile;
    EXPECT_FALSE(OpenResultFile(resultFile, directory + "missing/"));
    EXPECT_EQ(resultFile.fd, -1);
    AppendResultLine(resultFile, "x:1");  // does nothing, reports nothing

    std::filesystem::create_directory(path());  // a directory where the file should be
    EXPECT_FALSE(OpenResultFile(resultFile, directory));
}

} // namespace
