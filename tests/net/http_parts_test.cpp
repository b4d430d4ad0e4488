// The HTTP client's pure parts: URL splitting, header lists, cookies, base64.
#include "NetBase64.h"
#include "NetCookieManager.h"
#include "NetHeaderList.h"
#include "NetURI.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

struct UriCase {
    std::string url;
    std::string protocol, username, password, host, port, path, document, params, bookmark;
};

class UriSplitting : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriSplitting, SplitsIntoItsParts) {
    const UriCase& c = GetParam();
    TNetURI uri(c.url);
    EXPECT_EQ(uri.Protocol, c.protocol);
    EXPECT_EQ(uri.Username, c.username);
    EXPECT_EQ(uri.Password, c.password);
    EXPECT_EQ(uri.Host, c.host);
    EXPECT_EQ(uri.Port, c.port);
    EXPECT_EQ(uri.Path, c.path);
    EXPECT_EQ(uri.Document, c.document);
    EXPECT_EQ(uri.Params, c.params);
    EXPECT_EQ(uri.Bookmark, c.bookmark);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UriSplitting,
    ::testing::Values(
        UriCase{"http://router", "http", "", "", "router", "", "/", "", "", ""},
        UriCase{"http://router/", "http", "", "", "router", "", "/", "", "", ""},
        UriCase{"http://h:8080/a/b.htm?x=1#top", "http", "", "", "h", "8080", "/a/", "b.htm", "?x=1", "top"},
        UriCase{"http://admin:secret@192.168.1.1/status.htm", "http", "admin", "secret", "192.168.1.1", "",
                "/", "status.htm", "", ""},
        UriCase{"http://:secret@h/x", "http", "", "", "h", "", "/", "x", "", ""},
        UriCase{"http://user@h/x", "http", "user", "", "h", "", "/", "x", "", ""},
        UriCase{"http:\\\\h\\dir\\page.asp", "http", "", "", "h", "", "/dir/", "page.asp", "", ""},
        UriCase{"http://h/cgi/run?a=1/2&b=3", "http", "", "", "h", "", "/cgi/", "run", "?a=1/2&b=3", ""},
        UriCase{"http://h/cgi/run&a=1/x", "http", "", "", "h", "", "/cgi/", "run&a", "=1/x", ""},
        UriCase{"http://h/doc#mark?q", "http", "", "", "h", "", "/", "doc", "?q", "mark"},
        UriCase{"/rel/page.htm", "", "", "", "", "", "/rel/", "page.htm", "", ""},
        UriCase{"page.htm?x", "", "", "", "", "", "", "page.htm", "?x", ""},
        UriCase{"ftp://h:21/up/", "ftp", "", "", "h", "21", "/up/", "", "", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(UriPaths, DotSegmentsAreResolved) {
    EXPECT_EQ(TNetURI::ResolvePath("/a/b/", "c/"), "/a/b/c/");
    EXPECT_EQ(TNetURI::ResolvePath("/a/b/", "../c/"), "/a/c/");
    EXPECT_EQ(TNetURI::ResolvePath("/a/b/", "./"), "/a/b/");
    EXPECT_EQ(TNetURI::ResolvePath("/a/", "../../../"), "/");
    EXPECT_EQ(TNetURI::ResolvePath("/a/", ""), "/a/");
}

TEST(HeaderList, LookupIgnoresCaseAndJoinsContinuationLines) {
    TNetHeaderList h;
    h.AddLine("Content-Type:   text/html  ");
    h.AddLine("X-Long: first");
    h.AddLine("   second");
    h.AddLine("\tthird");
    h.AddLine("Set-Cookie: a=1");
    h.AddLine("set-cookie: b=2");
    EXPECT_EQ(h.Value("content-TYPE"), "text/html");
    EXPECT_EQ(h.Value("X-Long"), "first second third");
    EXPECT_EQ(h.Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(h.Value("Missing"), "");
    EXPECT_FALSE(h.HasName("second"));
}

TEST(HeaderList, SetValueReplacesInPlaceDroppingContinuations) {
    TNetHeaderList h;
    h.AddLine("A: 1");
    h.AddLine("B: old");
    h.AddLine(" more");
    h.AddLine("C: 3");
    h.SetValue("b", "new");
    EXPECT_EQ(h.Text(), "A: 1\r\nb: new\r\nC: 3\r\n");
    h.SetValue("D", "4");
    EXPECT_EQ(h.Line(3), "D: 4");
    h.SetValue("A", "");
    EXPECT_FALSE(h.HasName("A"));
}

TEST(HeaderList, LongLinesFoldAtBlanksIntoContinuationLines) {
    TNetHeaderList h(20);
    h.Add("X-Words", "alpha beta gamma delta epsilon");
    ASSERT_GT(h.Count(), 1u);
    for (std::size_t i = 0; i < h.Count(); ++i) {
        EXPECT_LE(h.Line(i).size(), 20u) << h.Line(i);
        if (i > 0) {
            EXPECT_EQ(h.Line(i)[0], ' ');
        }
    }
    EXPECT_EQ(h.Value("X-Words"), "alpha beta gamma delta epsilon");
    TNetHeaderList unbroken(10);
    unbroken.Add("X", std::string(30, 'z'));
    EXPECT_EQ(unbroken.Count(), 1u);
}

TEST(Base64, EncodesTheStandardAlphabet) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},         {":", "Og=="},     {"f", "Zg=="},     {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"admin:password", "YWRtaW46cGFzc3dvcmQ="},
                 {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases) {
        EXPECT_EQ(NetEncodeBase64(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(NetDecodeBase64(c.encoded), c.plain) << c.encoded;
    }
}

TEST(Cookies, MatchingByDomainPathAndSecurity) {
    TNetCookieManager jar;
    jar.AddCookie("session=abc; Path=/", "router.lan", "/index.htm");
    jar.AddCookie("deep=1; Path=/admin/status", "router.lan", "/admin/status/page");
    jar.AddCookie("admin=2; path=/admin", "router.lan", "/admin/x");
    jar.AddCookie("secret=3; Secure", "router.lan", "/");
    jar.AddCookie("empty=; Path=/", "router.lan", "/");
    jar.AddCookie("other=4; Domain=example.com", "router.lan", "/");  // not for this host: dropped
    jar.AddCookie("wide=5; Domain=.lan; Path=/", "router.lan", "/");
    EXPECT_EQ(jar.CookieHeader("router.lan", "/admin/status/page"), "deep=1; admin=2; session=abc; wide=5");
    EXPECT_EQ(jar.CookieHeader("ROUTER.lan", "/index.htm"), "session=abc; wide=5");
    EXPECT_EQ(jar.CookieHeader("other.lan", "/"), "wide=5");
    EXPECT_EQ(jar.CookieHeader("example.com", "/"), "");
    EXPECT_EQ(jar.CookieHeader("router.lan", "/", true), "session=abc; secret=3; wide=5");
}

TEST(Cookies, ReplacedByNameAndRemovedWhenExpired) {
    TNetCookieManager jar;
    jar.AddCookie("a=1; Path=/", "h", "/");
    jar.AddCookie("a=2; Path=/", "h", "/");
    EXPECT_EQ(jar.CookieHeader("h", "/"), "a=2");
    jar.AddCookie("a=gone; Path=/; Max-Age=0", "h", "/");
    EXPECT_EQ(jar.CookieHeader("h", "/"), "");
    jar.AddCookie("b=1; Path=/; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "h", "/");
    jar.AddCookie("c=1; Path=/; Max-Age=3600", "h", "/");
    EXPECT_EQ(jar.Cookies().size(), 2u);
    jar.RemoveExpired(std::time(nullptr) + 7200);
    EXPECT_EQ(jar.CookieHeader("h", "/"), "b=1");
}

TEST(Cookies, DateFormats) {
    EXPECT_EQ(TNetCookieManager::ParseCookieDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(TNetCookieManager::ParseCookieDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(TNetCookieManager::ParseCookieDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_EQ(TNetCookieManager::ParseCookieDate("not a date"), -1);
}

TEST(Cookies, VersionTwoValuesMayHoldSeveralCookies) {
    TNetCookieManager jar;
    jar.AddCookie2("a=1; Version=1; Path=\"/\", b=\"x,y\"; Version=1; Path=/", "h", "/");
    EXPECT_EQ(jar.CookieHeader("h", "/"), "a=1; b=x,y");
}

} // namespace
