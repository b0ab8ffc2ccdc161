// Where start-up keeps the program's files: beside the program where the user may write there,
// else in the user's data directory, and never in a place another user could have prepared.

#include "tests/app/program_test_support.h"

#include "app/window/pane_status_bar.h"
#include "skin/embedded_skin.h"
#include "tests/support/case_name.h"
#include "verify/files/result_file.h"
#include "verify/text/system_texts.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where start-up keeps the files depends on what the user may write, and root may write
// anywhere: so each case runs the program in a child process (a fresh run of this test binary)
// as an ordinary user, "nobody" when the tests run as root.
constexpr const char* PLACE_DIRECTORY_VARIABLE = "PV_FILES_PLACE_TEST_DIRECTORY";
const std::string OLD_RESULT_LINES = "10.0.0.1:80\r\n10.0.0.2:8080\r\n";

enum class DataHome { XdgDataHome, HomeOnly };
enum class Place { ProgramDirectory, DataDirectory, Nowhere };
// Files of the program's names left by another user, to be run or written by this one.
enum class Planted {
    Nothing,
    LibraryInProgramDirectory,    // which is world-writable (a copy run from a shared folder)
    ResultFileInProgramDirectory, // which is sticky and world-writable, as /tmp is
    DataDirectoryOfAnotherUser,   // XDG_DATA_HOME names another user's folder, files and all
};

struct PlaceCase {
    const char* name;
    bool programDirectoryWritable;
    DataHome dataHome; // how the environment names the user's data directory
    bool dataHomeWritable;
    bool resultFileAlreadyThere; // in the data directory, with lines
    Place expected;
    Planted planted = Planted::Nothing;
};

// Another user than the one the program runs as; no account is needed to own files.
constexpr uid_t PLANTING_USER = 61'003;
const std::string PLANTED_BYTES = "planted by another user";

void PrintTo(const PlaceCase& placeCase, std::ostream* out)
{
    *out << placeCase.name;
}

struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

// Who the child runs as: this user, or "nobody" for root.
std::optional<OrdinaryUser> ordinaryUser()
{
    if (geteuid() != 0) {
        return OrdinaryUser{geteuid(), getegid()};
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return std::nullopt;
    }
    return OrdinaryUser{nobody->pw_uid, nobody->pw_gid};
}

bool becomeUser(const OrdinaryUser& user)
{
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0;
}

// Whether this process may change its user at all (a container may forbid it even to root).
bool canBecomeUser(const OrdinaryUser& user)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(becomeUser(user) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct PlaceLayout {
    explicit PlaceLayout(const fs::path& root)
        : program(root / "program"), dataHome(root / "data-home"), otherHome(root / "other-home")
    {
    }

    fs::path dataDirectory(DataHome dataHomeKind) const
    {
        return dataHomeKind == DataHome::XdgDataHome ? dataHome / "proxyverify"
                                                     : dataHome / ".local/share/proxyverify";
    }

    fs::path program;
    fs::path dataHome;  // XDG_DATA_HOME, or HOME
    fs::path otherHome; // HOME when XDG_DATA_HOME is set; it must not be used
};

// A directory the user may write in, or one that only root may.
void makeDirectory(const fs::path& directory, bool writable, const OrdinaryUser& user)
{
    fs::create_directories(directory);
    if (writable && chown(directory.c_str(), user.uid, user.gid) != 0) {
        ADD_FAILURE() << "cannot give " << directory << " to the user";
    }
    fs::permissions(directory, writable ? fs::perms(0755) : fs::perms(0555));
}

// A file of another user's, readable and writable by all.
void plant(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
    if (chown(file.c_str(), PLANTING_USER, PLANTING_USER) != 0)
        ADD_FAILURE() << "cannot give " << file << " to another user";
    fs::permissions(file, fs::perms(0666));
}

// The planted library is a real one, so loading it would apply its skin file: only a refusal
// leaves the program without the planted bytes' effect.
void plantFiles(const PlaceCase& placeCase, const PlaceLayout& layout)
{
    switch (placeCase.planted) {
    case Planted::Nothing:
        return;
    case Planted::LibraryInProgramDirectory:
        fs::permissions(layout.program, fs::perms(0777));
        plant(layout.program / "SkinH_EL.dll", bytesOf(SkinLibraryData()));
        return;
    case Planted::ResultFileInProgramDirectory:
        fs::permissions(layout.program, fs::perms(01777));
        plant(layout.program / fs::u8path(RESULT_FILE_NAME), PLANTED_BYTES);
        return;
    case Planted::DataDirectoryOfAnotherUser: {
        const fs::path data = layout.dataDirectory(placeCase.dataHome);
        fs::create_directories(data);
        if (chown(data.c_str(), PLANTING_USER, PLANTING_USER) != 0)
            ADD_FAILURE() << "cannot give " << data << " to another user";
        fs::permissions(data, fs::perms(0777));
        plant(data / "SkinH_EL.dll", bytesOf(SkinLibraryData()));
        plant(data / fs::u8path(RESULT_FILE_NAME), PLANTED_BYTES);
        return;
    }
    }
}

void prepare(const PlaceCase& placeCase, const fs::path& root, const OrdinaryUser& user)
{
    fs::permissions(root, fs::perms(0755));
    const PlaceLayout layout(root);
    makeDirectory(layout.program, placeCase.programDirectoryWritable, user);
    if (placeCase.resultFileAlreadyThere) {
        const fs::path data = layout.dataDirectory(placeCase.dataHome);
        makeDirectory(data, true, user);
        const fs::path resultFile = data / fs::u8path(RESULT_FILE_NAME);
        std::ofstream(resultFile, std::ios::binary) << OLD_RESULT_LINES;
        if (chown(resultFile.c_str(), user.uid, user.gid) != 0) {
            ADD_FAILURE() << "cannot give " << resultFile << " to the user";
        }
    }
    makeDirectory(layout.dataHome, placeCase.dataHomeWritable, user);
    makeDirectory(layout.otherHome, true, user);
    plantFiles(placeCase, layout);
}

const std::vector<std::string> ALL_FILES_PLANTED = [] {
    std::vector<std::string> names = {RESULT_FILE_NAME, "SkinH_EL.dll"};
    std::sort(names.begin(), names.end());
    return names;
}();

// The planted files, each as it was planted, in name order.
std::vector<std::string> plantedNames(Planted planted)
{
    switch (planted) {
    case Planted::Nothing:
        return {};
    case Planted::LibraryInProgramDirectory:
        return {"SkinH_EL.dll"};
    case Planted::ResultFileInProgramDirectory:
        return {RESULT_FILE_NAME};
    case Planted::DataDirectoryOfAnotherUser:
        return ALL_FILES_PLANTED;
    }
    return {};
}

// In the child: the program's start-up and close as `user`, with the environment naming the
// data directory as the case says; it prints what the user was shown.
void runAsUser(const PlaceCase& placeCase, const fs::path& root, const OrdinaryUser& user)
{
    if (!becomeUser(user)) {
        std::_Exit(3);
    }
    const PlaceLayout layout(root);
    if (placeCase.dataHome == DataHome::XdgDataHome) {
        setenv("XDG_DATA_HOME", layout.dataHome.c_str(), 1);
        setenv("HOME", layout.otherHome.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", layout.dataHome.c_str(), 1);
    }
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    bool ready = false;
    bool skinned = false;
    bool named = false; // the completion box names the folder: the file is not beside the program
    ProgramOptions options;
    options.programDirectory = layout.program.string() + "/";
    options.onShown = [&](RunContext& context, MainWindow& mainWindow) {
        ready = mainWindow.状态条1->paneText(1) == QStringLiteral("软件准备完毕，可以开始工作！");
        skinned = !qApp->styleSheet().isEmpty();
        named = !context.resultBesideProgram &&
                context.resultDirectory == layout.dataDirectory(placeCase.dataHome).string() + "/";
        mainWindow.close();
    };
    static_cast<void>(RunProgram(options));
    const bool told =
        std::any_of(answerer.boxes.begin(), answerer.boxes.end(),
                    [](const ShownBox& box) { return box.text == RESULT_FILE_FAILED; });
    std::fprintf(stderr, "told %d, ready %d, skinned %d, named %d\n", told, ready, skinned, named);
    std::_Exit(0);
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> ALL_FILES = [] {
    std::vector<std::string> names = {RESULT_FILE_NAME, "SkinH_EL.dll", "skinh.she"};
    std::sort(names.begin(), names.end());
    return names;
}();

class FilesPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FilesPlaceTest, StartUpKeepsTheFilesWhereTheUserMayWrite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PlaceCase& placeCase = GetParam();
    const std::optional<OrdinaryUser> user = ordinaryUser();
    if (!user || !canBecomeUser(*user)) {
        GTEST_SKIP() << "this process cannot run a child as an ordinary user";
    }
    std::optional<testbed::ScratchDirectory> own;
    fs::path root;
    if (const char* inherited = std::getenv(PLACE_DIRECTORY_VARIABLE)) {
        root = inherited;
    } else {
        own.emplace();
        root = own->path();
        prepare(placeCase, root, *user);
        setenv(PLACE_DIRECTORY_VARIABLE, root.c_str(), 1);
    }
    const bool saved = placeCase.expected != Place::Nowhere;
    const bool named = placeCase.expected == Place::DataDirectory;
    const std::string shown = std::string("told ") + (saved ? "0" : "1") + ", ready " +
                              (saved ? "1" : "0") + ", skinned " + (saved ? "1" : "0") +
                              ", named " + (named ? "1" : "0");
    EXPECT_EXIT(runAsUser(placeCase, root, *user), ::testing::ExitedWithCode(0), shown);
    unsetenv(PLACE_DIRECTORY_VARIABLE);

    const PlaceLayout layout(root);
    const fs::path data = layout.dataDirectory(placeCase.dataHome);
    const std::vector<std::string> planted = plantedNames(placeCase.planted);
    const bool plantedInProgramDirectory =
        placeCase.planted == Planted::LibraryInProgramDirectory ||
        placeCase.planted == Planted::ResultFileInProgramDirectory;
    const fs::path plantedIn = plantedInProgramDirectory ? layout.program : data;
    for (const std::string& name : planted) {
        const fs::path file = plantedIn / fs::u8path(name);
        const std::string expected =
            name == "SkinH_EL.dll" ? bytesOf(SkinLibraryData()) : PLANTED_BYTES;
        EXPECT_EQ(readFile(file), expected) << name << " was changed";
    }
    switch (placeCase.expected) {
    case Place::ProgramDirectory:
        EXPECT_EQ(namesIn(layout.program), ALL_FILES);
        EXPECT_FALSE(fs::exists(data));
        break;
    case Place::DataDirectory:
        EXPECT_EQ(namesIn(layout.program),
                  plantedInProgramDirectory ? planted : std::vector<std::string>{});
        ASSERT_TRUE(fs::is_directory(data));
        EXPECT_EQ(namesIn(data), ALL_FILES);
        EXPECT_EQ(fs::status(data).permissions() & fs::perms::all,
                  placeCase.resultFileAlreadyThere ? fs::perms(0755) : fs::perms(0700));
        EXPECT_EQ(readFile(data / fs::u8path(RESULT_FILE_NAME)),
                  placeCase.resultFileAlreadyThere ? OLD_RESULT_LINES : "");
        break;
    case Place::Nowhere:
        EXPECT_TRUE(fs::is_empty(layout.program));
        if (placeCase.planted == Planted::DataDirectoryOfAnotherUser)
            EXPECT_EQ(namesIn(data), planted);
        else
            EXPECT_TRUE(fs::is_empty(layout.dataHome));
        break;
    }
    EXPECT_TRUE(fs::is_empty(layout.otherHome));
}

INSTANTIATE_TEST_SUITE_P(
    Places, FilesPlaceTest,
    ::testing::Values(PlaceCase{"ProgramDirectoryWhenWritable", true, DataHome::XdgDataHome, true,
                                false, Place::ProgramDirectory},
                      PlaceCase{"XdgDataHomeWhenTheProgramDirectoryIsNotWritable", false,
                                DataHome::XdgDataHome, true, false, Place::DataDirectory},
                      PlaceCase{"HomeLocalShareWithoutXdgDataHome", false, DataHome::HomeOnly, true,
                                false, Place::DataDirectory},
                      PlaceCase{"DataDirectoryResultFileIsKeptAsItIs", false, DataHome::XdgDataHome,
                                false, true, Place::DataDirectory},
                      PlaceCase{"NeitherWritableTellsTheUser", false, DataHome::HomeOnly, false,
                                false, Place::Nowhere},
                      PlaceCase{"PlantedLibraryBesideAProgramInASharedFolderIsNeverLoaded", true,
                                DataHome::XdgDataHome, true, false, Place::DataDirectory,
                                Planted::LibraryInProgramDirectory},
                      PlaceCase{"PlantedResultFileInAStickyFolderIsNeverWritten", true,
                                DataHome::XdgDataHome, true, false, Place::DataDirectory,
                                Planted::ResultFileInProgramDirectory},
                      PlaceCase{"DataDirectoryOfAnotherUserIsNeverUsed", false,
                                DataHome::XdgDataHome, true, false, Place::Nowhere,
                                Planted::DataDirectoryOfAnotherUser}),
    testbed::CaseName());

// An installed program (under /usr or /opt) keeps its files in the data directory whoever runs
// it: run as root, which may write anywhere, it still never writes into its own directory.
TEST_F(ProgramTest, InstalledProgramKeepsItsFilesInTheDataDirectoryEvenForRoot)
{
    const fs::path dataHome = scratch.path() / "data-home";
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome.string()));
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    ProgramOptions options;
    // Not there at all: any write into it would fail, and the check below would see no files.
    options.programDirectory = "/usr/lib/proxyverify-test-" + std::to_string(getpid()) + "/";
    options.probe.url = "http://127.0.0.1:9/";
    QString readyText;
    options.onShown = [&](RunContext&, MainWindow& mainWindow) {
        readyText = mainWindow.状态条1->paneText(1);
        mainWindow.close();
    };
    const int status = RunProgram(options);
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(readyText, QStringLiteral("软件准备完毕，可以开始工作！"));
    EXPECT_FALSE(fs::exists(options.programDirectory));
    const fs::path data = dataHome / "proxyverify";
    ASSERT_TRUE(fs::is_directory(data));
    EXPECT_EQ(namesIn(data), ALL_FILES);
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms(0700));
}

} // namespace
