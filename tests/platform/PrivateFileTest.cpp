/*
 * Checks WritePrivateFile and ReadWholeFile. A new file gets mode 0600 whatever the umask, and an
 * existing file is kept unless replacement is asked for. A replacement is again 0600 and leaves no
 * other file beside it. A symbolic link is not written through, and a missing folder gives Failed
 * with the path named in the error.
 */
#include "platform/PrivateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/app/TempFolder.h"

namespace {

// Permission bits of the path itself, since lstat does not follow a link. The setuid, setgid and
// sticky bits are included, and the result is 0 when the path cannot be examined.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrivateFile, WrittenOwnerOnlyNeverOverAnExistingFileUnlessReplacing) {
    const TempFolder dir;
    const std::string path = dir.Path() + "fleet.json";
    const mode_t old = ::umask(0);  // a permissive umask must not widen the file
    std::string error;
    EXPECT_EQ(PrivateFileResult::Written, WritePrivateFile(path, "one", false, error));
    ::umask(old);
    EXPECT_EQ(0600u, Mode(path));
    EXPECT_EQ(PrivateFileResult::Exists, WritePrivateFile(path, "two", false, error));
    EXPECT_EQ("one", ReadWholeFile(path));

    // Widens the file to others-readable, so the check after the replacement shows the mode was
    // set afresh rather than kept from the old file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_read);
    EXPECT_EQ(PrivateFileResult::Written, WritePrivateFile(path, "three", true, error));
    EXPECT_EQ("three", ReadWholeFile(path));
    EXPECT_EQ(0600u, Mode(path));  // the replacement is a new private file
    // Nothing is left beside it.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()),
                               std::filesystem::directory_iterator()));
}

TEST(PrivateFile, ALinkIsNotFollowedAndAMissingFolderIsAFailure) {
    const TempFolder dir;
    const std::string target = dir.Path() + "elsewhere", link = dir.Path() + "fleet.json";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    std::string error;
    // Either Exists or Failed passes here; what matters is that the dangling link's target is
    // never created.
    EXPECT_NE(PrivateFileResult::Written, WritePrivateFile(link, "secret", false, error));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(PrivateFileResult::Failed,
              WritePrivateFile(dir.Path() + "no/such/folder.json", "x", true, error));
    EXPECT_NE(std::string::npos, error.find("no/such/folder.json")) << error;
}

}  // namespace
