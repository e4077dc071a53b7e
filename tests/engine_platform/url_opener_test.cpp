#include "support/temp_dir.h"
#include "engine_platform/env_guard.h"
#include "engine/core/log.h"
#include "engine/platform/desktop_url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvx {
namespace {

using test::EnvGuard;
using test::ReadFile;
using test::TempDir;

TEST(UrlOpenerTest, http_and_https_addresses_with_a_host_are_accepted) {
    const char* accepted[] = {
        "http://example.com",
        "https://example.com/",
        "HTTPS://Example.COM:8443/a/b.html",
        "https://www.youtube.com/@kovalux",              // an @ in the path is not userinfo
        "https://discord.gg/AbC123",
        "https://example.com/path?q=1&r=a%20b#top",
        "https://example.com/?q=a;b&c=$(id)&d='x'*!",    // sub-delimiters are plain URL characters
        "http://192.168.0.1/",
        "https://[::1]:8080/",
        "https://[2001:db8::7]/x",
        "https://my_host.example.com/",
        "https://example.com:65535",
    };
    for (const char* url : accepted) {
        std::string reason;
        EXPECT_TRUE(CheckUrl(url, &reason)) << url << ": " << reason;
    }
}

TEST(UrlOpenerTest, other_schemes_and_malformed_or_deceptive_addresses_are_refused_with_a_reason) {
    const std::string tooLong = "https://example.com/" + std::string(kMaxUrlBytes, 'a');
    const std::string refused[] = {
        "",
        "javascript:alert(1)",
        "JavaScript://example.com/%0aalert(1)",
        "file:///etc/passwd",
        "data:text/html,hello",
        "ftp://example.com/file",
        "mailto:someone@example.com",
        "//example.com/",
        "example.com",
        "http:example.com",
        "http://",
        "https:///path",
        "https://:443/",
        "http://a b",
        " https://example.com",
        "https://example.com/\n",
        "https://example.com/\r\nX-Injected: 1",
        std::string("https://example.com/\0x", 22),
        "https://example.com/\x01",
        "https://example.com/\t",
        "https://example.com/\x7f",
        "https://ex\xc3\xa4mple.com/",                    // not escaped
        "https://user:secret@example.com/",
        "https://example.com@evil.example/",
        "https://example.com\\@evil.example/",
        "https://example.com\\evil",
        "https://example.com:0/",
        "https://example.com:70000/",
        "https://example.com:80a/",
        "https://example.com:/",
        "https://.example.com/",
        "https://example..com/",
        "https://-example.com/",
        "https://[::1/",
        "https://[example]/",
        "https://example.com/a[1]",
        "https://example.com/%zz",
        "https://example.com/%4",
        "https://example.com/#a#b",
        "https://example.com/<script>",
        "https://example.com/\"q\"",
        "https://example.com/{x}",
        "https://example.com/a|b",
        "https://example.com/`id`",
        tooLong,
    };
    for (const std::string& url : refused) {
        std::string reason;
        EXPECT_FALSE(CheckUrl(url, &reason)) << url;
        EXPECT_FALSE(reason.empty()) << url;
    }
}

// A stand-in for xdg-open: writes how many arguments it got, then each one
// ended by a NUL byte, to <dir>/args.
std::string WriteRecorder(const TempDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    const std::string out = dir.File("args");
    test::WriteFile(path, "#!/bin/sh\n"
                          "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out + ".tmp'\n"
                          "mv '" + out + ".tmp' '" + out + "'\n");
    chmod(path.c_str(), 0755);
    return path;
}

TEST(UrlOpenerTest, the_opener_gets_exactly_one_argument_equal_to_the_url_with_nothing_interpreted) {
    TempDir dir("kvx-url");
    DesktopUrlOpener opener(WriteRecorder(dir, "opener"));
    const std::string url = "https://example.com/a?b=$(touch%20x)&c='x';d=*&e=$HOME#f";
    ASSERT_TRUE(opener.OpenUrl(url));
    ASSERT_TRUE(opener.WaitForChildren(10)) << "the opener exits and is reaped";
    EXPECT_EQ(opener.RunningChildren(), 0u);
    EXPECT_EQ(ReadFile(dir.File("args")), "1\n" + url + std::string(1, '\0'));
}

TEST(UrlOpenerTest, xdg_open_is_found_on_the_path) {
    TempDir dir("kvx-url");
    WriteRecorder(dir, "xdg-open");
    EnvGuard path("PATH", dir.path + ":/usr/bin:/bin");
    DesktopUrlOpener opener;
    ASSERT_TRUE(opener.OpenUrl("http://example.com/"));
    ASSERT_TRUE(opener.WaitForChildren(10));
    EXPECT_EQ(ReadFile(dir.File("args")), std::string("1\nhttp://example.com/") + '\0');
}

TEST(UrlOpenerTest, a_refused_url_starts_nothing_and_is_logged_without_the_address) {
    TempDir dir("kvx-url");
    DesktopUrlOpener opener(WriteRecorder(dir, "opener"));
    Log::Capture log;
    EXPECT_FALSE(opener.OpenUrl("javascript:alert('token=s3cr3t')"));
    EXPECT_FALSE(opener.OpenUrl("https://user:s3cr3t@example.com/"));
    EXPECT_EQ(opener.RunningChildren(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("args")));
    EXPECT_EQ(log.Count(LogLevel::Warning, "URL refused"), 2u);
    EXPECT_EQ(log.Count("s3cr3t"), 0u) << "addresses may carry tokens";
}

TEST(UrlOpenerTest, a_missing_opener_program_fails_with_a_warning) {
    TempDir dir("kvx-url");
    EnvGuard path("PATH", dir.path);
    DesktopUrlOpener opener("kvx-no-such-opener");
    Log::Capture log;
    EXPECT_FALSE(opener.OpenUrl("https://example.com/"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "kvx-no-such-opener was not found on PATH"), 1u);
    EXPECT_EQ(opener.RunningChildren(), 0u);
}

} // namespace
} // namespace kvx
