// The HTTP client's pure parts: URL splitting, header lists, cookies, base64.
#include "Base64.h"
#include "CookieJar.h"
#include "HeaderList.h"
#include "Uri.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace kestrune::net;

namespace {

struct UriCase {
    std::string url;
    std::string protocol, username, password, host, port, path, document, params, bookmark;
};

class UriSplitting : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriSplitting, SplitsIntoItsParts) {
    const UriCase& c = GetParam();
    Uri uri(c.url);
    EXPECT_EQ(uri.protocol, c.protocol);
    EXPECT_EQ(uri.username, c.username);
    EXPECT_EQ(uri.password, c.password);
    EXPECT_EQ(uri.host, c.host);
    EXPECT_EQ(uri.port, c.port);
    EXPECT_EQ(uri.path, c.path);
    EXPECT_EQ(uri.document, c.document);
    EXPECT_EQ(uri.params, c.params);
    EXPECT_EQ(uri.bookmark, c.bookmark);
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
    EXPECT_EQ(Uri::resolvePath("/a/b/", "c/"), "/a/b/c/");
    EXPECT_EQ(Uri::resolvePath("/a/b/", "../c/"), "/a/c/");
    EXPECT_EQ(Uri::resolvePath("/a/b/", "./"), "/a/b/");
    EXPECT_EQ(Uri::resolvePath("/a/", "../../../"), "/");
    EXPECT_EQ(Uri::resolvePath("/a/", ""), "/a/");
}

TEST(HeaderList, LookupIgnoresCaseAndJoinsContinuationLines) {
    HeaderList h;
    h.addLine("Content-Type:   text/html  ");
    h.addLine("X-Long: first");
    h.addLine("   second");
    h.addLine("\tthird");
    h.addLine("Set-Cookie: a=1");
    h.addLine("set-cookie: b=2");
    EXPECT_EQ(h.value("content-TYPE"), "text/html");
    EXPECT_EQ(h.value("X-Long"), "first second third");
    EXPECT_EQ(h.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(h.value("Missing"), "");
    EXPECT_FALSE(h.hasName("second"));
}

TEST(HeaderList, SetValueReplacesInPlaceDroppingContinuations) {
    HeaderList h;
    h.addLine("A: 1");
    h.addLine("B: old");
    h.addLine(" more");
    h.addLine("C: 3");
    h.setValue("b", "new");
    EXPECT_EQ(h.text(), "A: 1\r\nb: new\r\nC: 3\r\n");
    h.setValue("D", "4");
    EXPECT_EQ(h.line(3), "D: 4");
    h.setValue("A", "");
    EXPECT_FALSE(h.hasName("A"));
}

TEST(HeaderList, LongLinesFoldAtBlanksIntoContinuationLines) {
    HeaderList h(20);
    h.add("X-Words", "alpha beta gamma delta epsilon");
    ASSERT_GT(h.count(), 1u);
    for (std::size_t i = 0; i < h.count(); ++i) {
        EXPECT_LE(h.line(i).size(), 20u) << h.line(i);
        if (i > 0) {
            EXPECT_EQ(h.line(i)[0], ' ');
        }
    }
    EXPECT_EQ(h.value("X-Words"), "alpha beta gamma delta epsilon");
    HeaderList unbroken(10);
    unbroken.add("X", std::string(30, 'z'));
    EXPECT_EQ(unbroken.count(), 1u);
}

TEST(Base64, EncodesTheStandardAlphabet) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},         {":", "Og=="},     {"f", "Zg=="},     {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"admin:password", "YWRtaW46cGFzc3dvcmQ="},
                 {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases) {
        EXPECT_EQ(encodeBase64(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(decodeBase64(c.encoded), c.plain) << c.encoded;
    }
}

TEST(Cookies, MatchingByDomainPathAndSecurity) {
    CookieJar jar;
    jar.addCookie("session=abc; Path=/", "router.lan", "/index.htm");
    jar.addCookie("deep=1; Path=/admin/status", "router.lan", "/admin/status/page");
    jar.addCookie("admin=2; path=/admin", "router.lan", "/admin/x");
    jar.addCookie("secret=3; Secure", "router.lan", "/");
    jar.addCookie("empty=; Path=/", "router.lan", "/");
    jar.addCookie("other=4; Domain=example.com", "router.lan", "/");  // not for this host: dropped
    jar.addCookie("wide=5; Domain=.lan; Path=/", "router.lan", "/");
    EXPECT_EQ(jar.cookieHeader("router.lan", "/admin/status/page"), "deep=1; admin=2; session=abc; wide=5");
    EXPECT_EQ(jar.cookieHeader("ROUTER.lan", "/index.htm"), "session=abc; wide=5");
    EXPECT_EQ(jar.cookieHeader("other.lan", "/"), "wide=5");
    EXPECT_EQ(jar.cookieHeader("example.com", "/"), "");
    EXPECT_EQ(jar.cookieHeader("router.lan", "/", true), "session=abc; secret=3; wide=5");
}

TEST(Cookies, ReplacedByNameAndRemovedWhenExpired) {
    CookieJar jar;
    jar.addCookie("a=1; Path=/", "h", "/");
    jar.addCookie("a=2; Path=/", "h", "/");
    EXPECT_EQ(jar.cookieHeader("h", "/"), "a=2");
    jar.addCookie("a=gone; Path=/; Max-Age=0", "h", "/");
    EXPECT_EQ(jar.cookieHeader("h", "/"), "");
    jar.addCookie("b=1; Path=/; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "h", "/");
    jar.addCookie("c=1; Path=/; Max-Age=3600", "h", "/");
    EXPECT_EQ(jar.cookies().size(), 2u);
    jar.removeExpired(std::time(nullptr) + 7200);
    EXPECT_EQ(jar.cookieHeader("h", "/"), "b=1");
}

TEST(Cookies, DateFormats) {
    EXPECT_EQ(CookieJar::parseCookieDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(CookieJar::parseCookieDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(CookieJar::parseCookieDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_EQ(CookieJar::parseCookieDate("not a date"), -1);
}

TEST(Cookies, VersionTwoValuesMayHoldSeveralCookies) {
    CookieJar jar;
    jar.addCookie2("a=1; Version=1; Path=\"/\", b=\"x,y\"; Version=1; Path=/", "h", "/");
    EXPECT_EQ(jar.cookieHeader("h", "/"), "a=1; b=x,y");
}

} // namespace
