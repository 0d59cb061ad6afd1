#pragma once
// Password slips: each person's ID and password on a slip to cut out, as a
// PDF (cairo, text shaped by Pango) or as page images for a printer. One
// renderer serves both programs and lays out every page the same way: the
// printed pages are the PDF's pages drawn at the printer's resolution.
//
// Texts here are UTF-8: the slips are for people, and the PDF carries
// Unicode text. The ID and password come from the CP932 core through
// SlipOfRow.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/i18n.h"

namespace pelq {

inline constexpr std::string_view kDefaultSlipTitle = "パスワード通知書";
// The PDF's own title, the same for every file: the document's metadata
// says what it is and nothing of whom it is for.
inline constexpr std::string_view kSlipDocumentTitle = "パスワード通知書";

inline constexpr int kDefaultSlipsPerPage = 10;
inline constexpr int kMaxSlipsPerPage = 20;
// Bytes of UTF-8 a title or note may hold.
inline constexpr std::size_t kMaxSlipTextBytes = 200;

// The faces of the slips: the Japanese gothic of the package's dependency
// for titles, labels and notes; a monospaced face whose 0/O, 1/l/I and
// 5/S differ clearly for what is typed (Japanese characters of an ID fall
// back to the gothic).
inline constexpr std::string_view kSlipTextFont = "IPAGothic";
inline constexpr std::string_view kSlipTextFontPackage = "fonts-ipafont-gothic";
inline constexpr std::string_view kSlipMonoFont = "DejaVu Sans Mono";
inline constexpr std::string_view kSlipMonoFontPackage = "fonts-dejavu-core";

// B5 is the JIS size (182 x 257 mm), the B5 of Japanese paper.
enum class SlipPaper { A4, B5, Letter };

struct SlipOptions {
    std::string title = std::string(kDefaultSlipTitle);
    std::string note;  // none when empty
    SlipPaper paper = SlipPaper::A4;
    int perPage = kDefaultSlipsPerPage;  // 1 to kMaxSlipsPerPage
};

struct Slip {
    std::string id;  // UTF-8
    std::string password;
};

// A grid row's CP932 ID and password as a slip. An ID cut at 30 bytes
// inside a double-byte character shows U+30FB in its place, as the grid and
// the UTF-8 export do. Throws pelq::Error for a password without a UTF-8 form.
Slip SlipOfRow(std::string_view id, std::string_view password);

// Page size in points (1/72 inch).
struct PageSize {
    double width = 0;
    double height = 0;
};
PageSize PageSizeOf(SlipPaper paper) noexcept;

// Throws pelq::Error, in the words of kMsg..., for options no slip can
// take: slips per page outside 1 to kMaxSlipsPerPage; a title or note that
// is not UTF-8, holds a control character or is longer than
// kMaxSlipTextBytes; an empty title.
void CheckSlipOptions(const SlipOptions& options);

// (Texts for Translate(); {what} is the title or the note, {font} a font.)
inline constexpr std::string_view kMsgSlipsPerPage = N_("slips on a page must be from 1 to 20");
inline constexpr std::string_view kMsgSlipTitleEmpty = N_("the slips' title is empty");
inline constexpr std::string_view kMsgSlipTextBad = N_(
    "{what} holds characters a slip cannot take (UTF-8 characters only, no line break or control character)");
inline constexpr std::string_view kMsgSlipTextLong = N_("{what} is too long (200 bytes at most)");
inline constexpr std::string_view kMsgSlipFontMissing = N_("the slips' font is missing: {font}");
inline constexpr std::string_view kMsgNoSlips = N_("there are no IDs to make slips of");
inline constexpr std::string_view kMsgSlipPasswordNotText =
    N_("the passwords are not text (your own characters hold parts of double-byte characters)");

// Lays out and paints pages of slips. Holds its own font map, so a painter
// may move between threads (used by one thread at a time).
class SlipPainter {
public:
    // Checks the options (CheckSlipOptions) and that both faces are installed.
    explicit SlipPainter(SlipOptions options);
    ~SlipPainter();
    SlipPainter(const SlipPainter&) = delete;
    SlipPainter& operator=(const SlipPainter&) = delete;

    const SlipOptions& Options() const noexcept;
    PageSize Page() const noexcept;

    // Paints one page with up to perPage slips (in list order across each
    // row, then down, as text is read and extracted) onto a cairo context whose units
    // are points from the page's top left corner. `cairoContext` is a
    // cairo_t*, kept out of this header so that callers need no cairo.
    void PaintPage(void* cairoContext, std::span<const Slip> slips);

    // Paints rows [top, top + height) of the page drawn at `pixelsPerPoint`
    // into a 32-bit RGB image (0xffRRGGBB in native byte order, what Qt
    // calls Format_RGB32 and cairo CAIRO_FORMAT_RGB24), white behind.
    // A printer's page is painted in bands so memory stays small at any
    // resolution.
    void PaintPageBand(std::span<const Slip> slips, double pixelsPerPoint, int top, unsigned char* pixels,
                       int width, int height, int stride);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes the slips as one PDF to a sink, page by page, as they are added:
// memory stays the same whatever the number of slips. The file's metadata
// is kSlipDocumentTitle and the creation date alone.
class SlipPdfWriter {
public:
    // Takes the PDF's bytes in order; what it throws comes out of Add() or
    // Finish().
    using Sink = std::function<void(std::string_view)>;

    SlipPdfWriter(SlipOptions options, Sink sink);
    ~SlipPdfWriter();
    SlipPdfWriter(const SlipPdfWriter&) = delete;
    SlipPdfWriter& operator=(const SlipPdfWriter&) = delete;

    void Add(Slip slip);
    // Ends the document; returns the number of pages. Throws kMsgNoSlips
    // when nothing was added.
    int Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelq
