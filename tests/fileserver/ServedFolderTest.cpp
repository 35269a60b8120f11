// Which names the file server serves from its folder, on real files, links and devices.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/fileserver/ServedFolder.h"

using fileserver::ServedFolder;
namespace fs = std::filesystem;

namespace {

// A temp folder holding the served folder "files/" and a file outside it.
class FolderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "fileserver-folder-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root_ = pattern;
        files_ = root_ / "files";
        fs::create_directories(files_ / "sub");
        std::ofstream(files_ / "fw.bin") << "firmware";
        std::ofstream(files_ / "sub" / "inner.bin") << "inner";
        std::ofstream(root_ / "secret") << "secret";
        fs::create_symlink("fw.bin", files_ / "alias.bin");
        fs::create_symlink(root_ / "secret", files_ / "out");
        fs::create_symlink("../secret", files_ / "up");
        fs::create_symlink("sub/inner.bin", files_ / "down");
        fs::create_symlink("missing", files_ / "dangling");
        fs::create_symlink("/dev/zero", files_ / "zero");
        ASSERT_EQ(mkfifo((files_ / "pipe").c_str(), 0644), 0);
        ASSERT_EQ(mknod((files_ / "null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
        std::string error;
        ASSERT_TRUE(folder_.Open(files_.string(), &error)) << error;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path root_, files_;
    ServedFolder folder_;
};

}  // namespace

TEST_F(FolderFixture, ServesOnlyRegularFilesDirectlyInside) {
    using R = ServedFolder::Refusal;
    struct Case {
        std::string name;
        R refusal;
        std::string content;
    };
    const Case cases[] = {
        {"fw.bin", R::kNone, "firmware"},
        {"alias.bin", R::kNone, "firmware"},  // a link that stays inside
        {"", R::kBadName, ""},
        {".", R::kBadName, ""},
        {"..", R::kBadName, ""},
        {"../secret", R::kBadName, ""},
        {"sub/inner.bin", R::kBadName, ""},
        {"sub\\inner.bin", R::kBadName, ""},
        {(root_ / "secret").string(), R::kBadName, ""},
        {"/etc/passwd", R::kBadName, ""},
        {"out", R::kOutside, ""},
        {"up", R::kOutside, ""},
        {"down", R::kOutside, ""},
        {"zero", R::kOutside, ""},
        {"dangling", R::kNotFound, ""},
        {"nothing.bin", R::kNotFound, ""},
        {"FW.BIN", R::kNotFound, ""},
        {"sub", R::kNotRegular, ""},
        {"pipe", R::kNotRegular, ""},
        {"null", R::kNotRegular, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServedFolder::OpenedFile f = folder_.OpenFile(c.name);
        EXPECT_EQ(f.refusal, c.refusal) << ServedFolder::RefusalText(f.refusal);
        EXPECT_EQ(f.fd.Valid(), c.refusal == R::kNone);
        if (!f.fd.Valid()) continue;
        EXPECT_EQ(f.size, c.content.size());
        std::string got(64, '\0');
        got.resize(static_cast<size_t>(read(f.fd.Get(), got.data(), got.size())));
        EXPECT_EQ(got, c.content);
    }
}

TEST_F(FolderFixture, FolderGivenThroughALinkIsServed) {
    fs::create_directory_symlink(files_, root_ / "via");
    ServedFolder via;
    std::string error;
    ASSERT_TRUE(via.Open((root_ / "via").string(), &error)) << error;
    EXPECT_EQ(via.RealPath(), fs::canonical(files_).string());
    EXPECT_EQ(via.OpenFile("fw.bin").refusal, ServedFolder::Refusal::kNone);
    EXPECT_EQ(via.OpenFile("out").refusal, ServedFolder::Refusal::kOutside);
}

TEST_F(FolderFixture, MissingOrNonFolderRefused) {
    ServedFolder f;
    std::string error;
    EXPECT_FALSE(f.Open((root_ / "absent").string(), &error));
    EXPECT_NE(error.find("absent"), std::string::npos);
    EXPECT_FALSE(f.Open((root_ / "secret").string(), &error));
}
