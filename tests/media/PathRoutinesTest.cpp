// The path routines of windows and readers: a file's name with or without its extension, and a
// path's parent; an empty path or an empty result leaves the output as it was.

#include <gtest/gtest.h>

#include <string>

#include "media/MediaPath.h"

namespace quorel {
namespace {

TEST(PathRoutines, FileNameOfPath) {
    struct Case {
        const char* path;
        bool withoutExtension;
        const char* expected;
    };
    for (const Case& c : {Case{"/x/y/take.wav", false, "take.wav"}, Case{"/x/y/take.wav", true, "take"},
                          Case{"/", false, "/"}, Case{"/", true, "/"}, Case{"take.tar.gz", true, "take.tar"},
                          Case{"/x/y/", false, "y"}, Case{"/x/.hidden", true, ".hidden"},
                          Case{"/x.d/file", true, "file"}, Case{"plain", false, "plain"}}) {
        std::string result = "unchanged";
        fileNameOfPath(c.path, result, c.withoutExtension);
        EXPECT_EQ(result, c.expected) << c.path << " " << c.withoutExtension;
    }
    std::string result = "kept";
    fileNameOfPath("", result, false);
    EXPECT_EQ(result, "kept");
}

TEST(PathRoutines, ParentOfPath) {
    struct Case {
        const char* path;
        const char* expected;
    };
    for (const Case& c : {Case{"/x/y", "/x"}, Case{"/x/y/", "/x"}, Case{"/x", "/"}, Case{"/", "/"},
                          Case{"a/b/c.wav", "a/b"}, Case{"take.wav", "unchanged"}, Case{"", "unchanged"}}) {
        std::string result = "unchanged";
        parentOfPath(c.path, result);
        EXPECT_EQ(result, c.expected) << c.path;
    }
}

}  // namespace
}  // namespace quorel
