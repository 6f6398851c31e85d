// Banner images named by the server: fetched under percent-encoded names,
// stored only with an image extension in a private directory of their own,
// loaded through the image class, at most 16 and none twice, and none
// whose download runs past the byte cap.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "NyxImage.h"
#include "NyxImagePngIO.h"
#include "TrackingTestSupport.h"
#include "VskGzip.h"

using namespace tracktest;

namespace {

// A w x h PNG, written by our image writer.
std::string smallPng(int w = 3, int h = 2) {
    vttest::TempDir dir;
    std::string const path = dir.file("b.png");
    NyxImage image(std::vector<unsigned char>(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 200), w, h,
                   NyxImage::RGB_24);
    NyxImagePngIO writer(path.c_str());
    if (!image.save(writer)) return {};
    return vttest::readFile(path);
}

// What lies in dir: "name mode" of each entry, and of the entries of each
// directory in it, one level down.
std::vector<std::string> listing(std::string const& dir) {
    std::vector<std::string> out;
    for (std::string const& name : vttest::listDir(dir)) {
        std::string const path = dir + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        out.push_back(name + " " + mode);
        if (S_ISDIR(st.st_mode))
            for (std::string const& inner : listing(path)) out.push_back("  " + inner);
    }
    return out;
}

struct BannerServer {
    std::string png = smallPng();
    std::string info;
    std::string watch;                     // a directory looked at while a picture is asked for
    std::vector<std::string> seen;         // what was in it then
    FakeTrackingServer server{[this](std::string const& target) {
        if (target == "/getbannerinfo.php") return body(info);
        if (!watch.empty()) seen = listing(watch);
        return body(png);  // every image path serves the same picture
    }};
};

}  // namespace

TEST(VskVPosBanner, OnlyImagesAreFetchedStoredPrivatelyAndLoaded) {
    BannerServer s;
    ASSERT_FALSE(s.png.empty());
    s.server.update([&] {
        s.info =
            "{banner}sponsor one.png{/banner}{time}7.5{/time}\n"
            "{banner}run.sh{/banner}{banner}logo.png.exe{/banner}{banner}a&b?c.PNG{/banner}\n"
            "{banner}sponsor one.png{/banner}{banner}pic.jpg?x=1{/banner}\n";
    });
    vttest::TempDir base;
    s.server.update([&] { s.watch = base.path(); });
    auto client = clientFor(s.server);
    client->setBannerBaseDir(base.path());
    LogCapture log;
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_EQ(client->banners().size(), 2u);
    // While a picture downloads: one private directory holding one file of
    // ours with the picture's extension.
    s.server.update([&] {
        ASSERT_EQ(s.seen.size(), 2u);
        EXPECT_EQ(s.seen[0].rfind("banners-", 0), 0u);
        EXPECT_EQ(s.seen[0].substr(s.seen[0].size() - 4), " 700");
        EXPECT_EQ(s.seen[1].rfind("  banner", 0), 0u);
        EXPECT_EQ(s.seen[1].substr(s.seen[1].size() - 8), ".png 600");
    });
    EXPECT_FLOAT_EQ(client->bannerTime(), 7.5f);
    for (auto const& b : client->banners()) {
        EXPECT_EQ(b->width(), 3);
        EXPECT_EQ(b->height(), 2);
    }
    EXPECT_EQ(s.server.targets(), (std::vector<std::string>{"/getbannerinfo.php", "/sponsor%20one.png",
                                                             "/a%26b%3Fc.PNG"}));
    // Nothing is left behind in the base directory.
    EXPECT_TRUE(vttest::listDir(base.path()).empty());

    // Asked again: the same names are neither fetched nor appended again.
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_EQ(client->banners().size(), 2u);
    EXPECT_EQ(s.server.targets().size(), 4u);
    std::string const text = log.text();
    EXPECT_NE(text.find("Banner run.sh skipped"), std::string::npos);
    EXPECT_NE(text.find("Banner logo.png.exe skipped"), std::string::npos);
    EXPECT_NE(text.find("Banner pic.jpg?x=1 skipped"), std::string::npos);
}

TEST(VskVPosBanner, AtMostSixteen) {
    BannerServer s;
    s.server.update([&] {
        for (int i = 0; i < 20; ++i) s.info += "{banner}b" + std::to_string(i) + ".png{/banner}\n";
    });
    vttest::TempDir base;
    auto client = clientFor(s.server);
    client->setBannerBaseDir(base.path());
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_EQ(client->banners().size(), 16u);
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_EQ(client->banners().size(), 16u);
    EXPECT_EQ(s.server.targets().size(), 18u);  // 2 lists, 16 pictures
}

TEST(VskVPosBanner, ABrokenImageOrAnUnusableDirectoryIsSkipped) {
    BannerServer s;
    s.server.update([&] {
        s.info = "{banner}a.png{/banner}\n";
        s.png = "not a png";
    });
    vttest::TempDir base;
    auto client = clientFor(s.server);
    client->setBannerBaseDir(base.path());
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_TRUE(client->banners().empty());
    EXPECT_TRUE(vttest::listDir(base.path()).empty());

    // Tried again next time, now into a directory that does not exist.
    std::string const png = smallPng();
    s.server.update([&] { s.png = png; });
    client->setBannerBaseDir(base.file("missing"));
    LogCapture log;
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_TRUE(client->banners().empty());
    EXPECT_NE(log.text().find("Banner a.png skipped: no download file in "), std::string::npos);
}

TEST(VskVPosBanner, PicturesBeyond2048SquaredAreRefusedBeforeDecoding) {
    BannerServer s;
    std::string const big = smallPng(2049, 2048);
    ASSERT_FALSE(big.empty());
    s.server.update([&] {
        s.info = "{banner}big.png{/banner}\n";
        s.png = big;
    });
    vttest::TempDir base;
    auto client = clientFor(s.server);
    client->setBannerBaseDir(base.path());
    LogCapture log;
    ASSERT_TRUE(client->getBannerInfo());
    EXPECT_TRUE(client->banners().empty());
    EXPECT_NE(log.text().find("Banner big.png skipped: 2049 x 2048 pixels are too many"), std::string::npos)
        << log.text();
    EXPECT_TRUE(vttest::listDir(base.path()).empty());
}

// A picture padded with bytes its reader never looks at: just under the cap
// (the reply's header counts too) it loads, one byte over it the download
// is dropped unread.
TEST(VskVPosBanner, DownloadsPastTheByteCapAreDropped) {
    std::string const png = smallPng();
    ASSERT_FALSE(png.empty());
    struct Case {
        std::size_t bytes;
        bool loads;
    } const cases[] = {{Vsk::gz_max_bytes - 4096, true}, {Vsk::gz_max_bytes + 1, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bytes);
        BannerServer s;
        std::string padded = png;
        padded.resize(c.bytes, '\0');
        s.server.update([&] {
            s.info = "{banner}big.png{/banner}\n";
            s.png = std::move(padded);
        });
        vttest::TempDir base;
        auto client = clientFor(s.server);
        client->setBannerBaseDir(base.path());
        LogCapture log;
        ASSERT_TRUE(client->getBannerInfo());
        std::string const text = log.text();
        EXPECT_EQ(client->banners().size(), c.loads ? 1u : 0u);
        EXPECT_EQ(text.find("VPos client socket error: (data)") != std::string::npos, !c.loads) << text;
        EXPECT_TRUE(vttest::listDir(base.path()).empty());
    }
}

// While the client's thread fetches them, another thread takes the banners
// and their time through the locked copy; a copy that is up to date is
// left as it is.
TEST(VskVPosBanner, CopiedSafelyWhileTheThreadRuns) {
    BannerServer s;
    s.server.update([&] { s.info = "{banner}a.png{/banner}{time}7.5{/time}{banner}b.png{/banner}\n"; });
    vttest::TempDir base;
    auto client = clientFor(s.server);
    client->setBannerBaseDir(base.path());
    std::vector<KbxRef<NyxImage>> copy;
    float seconds = 0.0f;
    ASSERT_TRUE(client->start());
    for (int i = 0; i < 1000 && copy.size() < 2; ++i) {
        seconds = client->copyBanners(copy);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    client->stop();
    client->join();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_FLOAT_EQ(seconds, 7.5f);
    ASSERT_EQ(client->banners().size(), 2u);
    EXPECT_TRUE(copy[0].get() == client->banners()[0].get() && copy[1].get() == client->banners()[1].get());
    NyxImage const* const first = copy[0].get();
    client->copyBanners(copy);
    EXPECT_EQ(copy[0].get(), first);
}
