// The slip renderer on its own: page bands that join into the page, the
// PDF sink's failures, and the text of a grid row.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "main/slips/slips.h"
#include "platform/error.h"

namespace pelq {
namespace {

std::vector<Slip> SomeSlips(int n) {
    std::vector<Slip> slips;
    for (int i = 0; i < n; ++i)
        slips.push_back({"user" + std::to_string(i), "pw" + std::to_string(i) + "xO0Il1"});
    slips.push_back({"山田太郎", "kxg42k8chx"});
    return slips;
}

// A printer's page is painted band by band; the bands must join into the
// very page painted at once, whatever the band height.
TEST(SlipPainter, BandsJoinIntoTheWholePage) {
    SlipOptions options;
    options.note = "初回ログイン後に変更してください";
    SlipPainter painter(options);
    const auto slips = SomeSlips(9);
    const double scale = 50.0 / 72.0;  // 50 dpi
    const int width = static_cast<int>(painter.Page().width * scale);
    const int height = static_cast<int>(painter.Page().height * scale);
    const int stride = width * 4;
    std::vector<unsigned char> whole(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    painter.PaintPageBand(slips, scale, 0, whole.data(), width, height, stride);
    // Something was drawn, or the comparison below would prove nothing.
    std::size_t dark = 0;
    for (std::size_t i = 0; i < whole.size(); i += 4) dark += whole[i] < 128;
    EXPECT_GT(dark, 1000u);

    for (const int band : {1, 37, 100}) {
        std::vector<unsigned char> joined;
        std::vector<unsigned char> piece(static_cast<std::size_t>(stride) * static_cast<std::size_t>(band));
        for (int top = 0; top < height; top += band) {
            const int rows = std::min(band, height - top);
            painter.PaintPageBand(slips, scale, top, piece.data(), width, rows, stride);
            joined.insert(joined.end(), piece.begin(), piece.begin() + std::ptrdiff_t(stride) * rows);
        }
        EXPECT_TRUE(joined == whole) << "bands of " << band << " rows";
    }
}

TEST(SlipPdfWriter, ASinkFailureComesOutAndNothingMoreIsWritten) {
    int calls = 0;
    std::size_t bytes = 0;
    SlipOptions options;
    options.perPage = 1;
    SlipPdfWriter pdf(options, [&](std::string_view b) {
        ++calls;
        bytes += b.size();
        if (bytes > 2000) throw std::runtime_error("disk full");
    });
    EXPECT_THROW(
        {
            for (const Slip& s : SomeSlips(50)) pdf.Add(s);
            pdf.Finish();
        },
        std::runtime_error);
    const int callsAtFailure = calls;
    EXPECT_GT(callsAtFailure, 0);
    EXPECT_THROW(pdf.Finish(), std::runtime_error);
    EXPECT_EQ(calls, callsAtFailure);
}

TEST(SlipPdfWriter, NoSlipsIsAnError) {
    std::string out;
    SlipPdfWriter pdf(SlipOptions{}, [&](std::string_view b) { out += b; });
    try {
        pdf.Finish();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), kMsgNoSlips);
    }
}

TEST(SlipPdfWriter, PagesFollowSlipsPerPage) {
    for (const auto& [perPage, slips, pages] :
         {std::tuple{10, 10, 1}, std::tuple{10, 11, 2}, std::tuple{1, 5, 5}, std::tuple{20, 41, 3}}) {
        std::string out;
        SlipOptions options;
        options.perPage = perPage;
        SlipPdfWriter pdf(options, [&](std::string_view b) { out += b; });
        for (int i = 0; i < slips; ++i) pdf.Add({"id" + std::to_string(i), "pw"});
        EXPECT_EQ(pdf.Finish(), pages) << perPage << " a page, " << slips << " slips";
        EXPECT_TRUE(out.starts_with("%PDF-"));
        EXPECT_TRUE(out.ends_with("%%EOF\n"));
    }
}

TEST(SlipOfRow, IdCutInsideACharacterShowsTheDefaultCharacterAndBrokenPasswordsAreRefused) {
    // "ab" then the lead byte of a double-byte character alone.
    EXPECT_EQ(SlipOfRow("ab\x82", "pw").id, "ab・");
    EXPECT_EQ(SlipOfRow("\x8e\x52\x93\x63", "x2").id, "山田");
    EXPECT_EQ(SlipOfRow("a", "\xb1\xb2").password, "ｱｲ");  // half-width katakana are text
    EXPECT_THROW(SlipOfRow("a", "x\x82"), Error);
}

}  // namespace
}  // namespace pelq
