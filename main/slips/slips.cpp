#include "main/slips/slips.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/error.h"
#include "platform/i18n.h"

#ifdef PELQ_SANITIZE_BUILD
// fontconfig keeps its configuration until FcFini(), which no program may
// call while Pango may still hold fonts; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace pelq {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double Mm(double mm) { return mm * kPointsPerMm; }

// The slip that the type sizes below are made for: a tenth of an A4 page
// inside its margins, two columns of five.
constexpr double kBaseSlipWidth = Mm(95);
constexpr double kBaseSlipHeight = Mm(55.4);
constexpr double kPageMargin = Mm(10);

constexpr double kTitleSize = 13;
constexpr double kLabelSize = 8;
constexpr double kIdSize = 14;
constexpr double kPasswordSize = 18;
constexpr double kNoteSize = 8.5;
constexpr int kNoteLines = 3;
// The smallest an ID or password is set, to fit the narrowest slip (two
// columns of JIS B5): 30 characters of the monospaced face in 56 mm.
constexpr double kMinValueSize = 8.5;

constexpr std::string_view kIdLabel = "ID";
constexpr std::string_view kPasswordLabel = "パスワード";

struct ObjectDeleter {
    void operator()(void* p) const noexcept { g_object_unref(p); }
};
template <class T>
using GOwned = std::unique_ptr<T, ObjectDeleter>;

struct FontDescDeleter {
    void operator()(PangoFontDescription* d) const noexcept { pango_font_description_free(d); }
};
using OwnedFontDesc = std::unique_ptr<PangoFontDescription, FontDescDeleter>;

struct CairoDeleter {
    void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
using OwnedCairo = std::unique_ptr<cairo_t, CairoDeleter>;
using OwnedSurface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

bool IsTextWithoutControls(std::string_view utf8) {
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const std::optional<char32_t> c = Utf8CharAt(rest);
        if (!c || *c < 0x20 || (*c >= 0x7F && *c < 0xA0) || *c == 0x2028 || *c == 0x2029) return false;
        const auto length = *c < 0x80 ? 1u : *c < 0x800 ? 2u : *c < 0x10000 ? 3u : 4u;
        rest.remove_prefix(length);
    }
    return true;
}

void CheckText(std::string_view text, std::string_view what) {
    if (!IsTextWithoutControls(text)) throw Error(Format(Translate(kMsgSlipTextBad), {{"what", what}}));
    if (text.size() > kMaxSlipTextBytes) throw Error(Format(Translate(kMsgSlipTextLong), {{"what", what}}));
}

// The family fontconfig gives for `request` (a fontconfig pattern), or
// empty when none matches or, with `language`, the face does not cover it.
std::string MatchedFamily(std::string_view request, const char* language) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(std::string(request).c_str()));
    if (pattern == nullptr) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string family;
    if (match != nullptr) {
        FcChar8* name = nullptr;
        FcLangSet* languages = nullptr;
        const bool covers =
            language == nullptr ||
            (FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch &&
             FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) == FcLangEqual);
        if (covers && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
            family = reinterpret_cast<const char*>(name);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

// The grid of slips on a page: one column up to three slips, two beyond.
struct Grid {
    int columns = 1;
    int rows = 1;
    double left = 0, top = 0, cellWidth = 0, cellHeight = 0;
};

Grid GridOf(PageSize page, int perPage) {
    Grid g;
    g.columns = perPage <= 3 ? 1 : 2;
    g.rows = (perPage + g.columns - 1) / g.columns;
    g.left = kPageMargin;
    g.top = kPageMargin;
    g.cellWidth = (page.width - 2 * kPageMargin) / g.columns;
    g.cellHeight = (page.height - 2 * kPageMargin) / g.rows;
    return g;
}

}  // namespace

Slip SlipOfRow(std::string_view id, std::string_view password) {
    std::optional<std::string> utf8Password = Cp932ToUtf8(password);
    if (!utf8Password) throw Error(Translate(kMsgSlipPasswordNotText));
    return Slip{Cp932ToUtf8Lossy(id), std::move(*utf8Password)};
}

PageSize PageSizeOf(SlipPaper paper) noexcept {
    switch (paper) {
    case SlipPaper::B5: return {Mm(182), Mm(257)};
    case SlipPaper::Letter: return {612, 792};
    case SlipPaper::A4: break;
    }
    return {Mm(210), Mm(297)};
}

void CheckSlipOptions(const SlipOptions& options) {
    if (options.perPage < 1 || options.perPage > kMaxSlipsPerPage) throw Error(Translate(kMsgSlipsPerPage));
    if (options.title.empty()) throw Error(Translate(kMsgSlipTitleEmpty));
    CheckText(options.title, _("the title"));
    CheckText(options.note, _("the note"));
}

struct SlipPainter::Impl {
    SlipOptions options;
    PageSize page;
    Grid grid;
    double scale = 1;
    std::string textFamily;    // titles, labels, notes
    std::string monoFamilies;  // IDs and passwords
    GOwned<PangoFontMap> fontMap;
    GOwned<PangoContext> context;
    // The texts that are the same on every slip are laid out once.
    GOwned<PangoLayout> title, idLabel, passwordLabel, note;
    double titleHeight = 0, idLabelHeight = 0, passwordLabelHeight = 0, noteHeight = 0;
    GOwned<PangoLayout> value;  // the ID, then the password, of each slip

    explicit Impl(SlipOptions o) : options(std::move(o)) {
        CheckSlipOptions(options);
        // The gothic of the package's dependency, or the Japanese face that
        // fontconfig puts in its place (the dependency may be met by another
        // Japanese gothic); the monospaced face itself, as only it keeps the
        // look-alike characters apart.
        textFamily = MatchedFamily(std::string(kSlipTextFont) + ":lang=ja", "ja");
        if (textFamily.empty()) {
            throw Error(Format(Translate(kMsgSlipFontMissing),
                               {{"font", std::string(kSlipTextFont) +
                                             " (Debian: " + std::string(kSlipTextFontPackage) + ")"}}));
        }
        if (MatchedFamily(kSlipMonoFont, nullptr) != kSlipMonoFont) {
            throw Error(Format(Translate(kMsgSlipFontMissing),
                               {{"font", std::string(kSlipMonoFont) +
                                             " (Debian: " + std::string(kSlipMonoFontPackage) + ")"}}));
        }
        monoFamilies = std::string(kSlipMonoFont) + "," + textFamily;
        page = PageSizeOf(options.paper);
        grid = GridOf(page, options.perPage);
        scale = std::clamp(std::min(grid.cellWidth / kBaseSlipWidth, grid.cellHeight / kBaseSlipHeight), 0.5,
                           1.6);

        fontMap.reset(pango_cairo_font_map_new());
        context.reset(pango_font_map_create_context(fontMap.get()));
        // Points as the units, and metrics that do not follow the device, so
        // that a page breaks its lines the same in the PDF and on a printer.
        pango_cairo_context_set_resolution(context.get(), 72);
        // At 72 units an inch a rounded glyph position is a whole point off.
        pango_context_set_round_glyph_positions(context.get(), FALSE);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context.get(), fo);
        cairo_font_options_destroy(fo);
        for (auto* l : {&title, &idLabel, &passwordLabel, &note, &value})
            l->reset(pango_layout_new(context.get()));
        const double width = SlipTextWidth();
        titleHeight = SetLine(title.get(), options.title, textFamily, kTitleSize * scale,
                              kTitleSize * scale * 0.6, width, false, Overflow::Cut);
        idLabelHeight = SetLine(idLabel.get(), kIdLabel, textFamily, kLabelSize * scale, kLabelSize * scale,
                                LabelWidth(), false, Overflow::Cut);
        passwordLabelHeight = SetLine(passwordLabel.get(), kPasswordLabel, textFamily, kLabelSize * scale,
                                      kLabelSize * scale, LabelWidth(), false, Overflow::Cut);
        if (!options.note.empty())
            noteHeight = SetParagraph(note.get(), options.note, kNoteSize * scale, width, kNoteLines);
    }

    double Padding() const { return Mm(5) * scale; }
    double SlipTextWidth() const { return grid.cellWidth - 2 * Padding(); }
    double LabelWidth() const { return Mm(20) * scale; }

    // What a line does that is wider than its room at its smallest size.
    enum class Overflow { Cut, Wrap };

    // Sets the layout to one line of `text` in `family` at `size` points,
    // smaller (down to `minSize`) when it would be wider than `width`; then,
    // if it is still too wide, cut with an ellipsis (a title) or broken
    // onto more lines (an ID or a password, which must be seen whole).
    // Returns the layout's logical height.
    static double SetLine(PangoLayout* l, std::string_view text, std::string_view family, double size,
                          double minSize, double width, bool bold, Overflow overflow) {
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        pango_layout_set_width(l, -1);
        pango_layout_set_height(l, -1);
        pango_layout_set_wrap(l, PANGO_WRAP_CHAR);
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_NONE);
        OwnedFontDesc desc(pango_font_description_new());
        pango_font_description_set_family(desc.get(), std::string(family).c_str());
        pango_font_description_set_weight(desc.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        int w = 0, h = 0;
        auto setSize = [&](double s) {
            pango_font_description_set_size(desc.get(), static_cast<int>(std::lround(s * PANGO_SCALE)));
            pango_layout_set_font_description(l, desc.get());
            pango_layout_get_size(l, &w, &h);
            return w / double(PANGO_SCALE);
        };
        double natural = setSize(size);
        // Widths do not shrink exactly with the size, so a few steps, each
        // a little below the ratio.
        for (int step = 0; step < 8 && natural > width && size > minSize; ++step) {
            size = std::max(minSize, std::min(size * width / natural * 0.99, size - 0.25));
            natural = setSize(size);
        }
        if (natural > width) {
            pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
            if (overflow == Overflow::Cut) pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
            pango_layout_get_size(l, &w, &h);
        }
        return h / double(PANGO_SCALE);
    }

    // Wrapped text, at most `lines` lines of `width`, the rest cut with an
    // ellipsis. Returns the height.
    double SetParagraph(PangoLayout* l, std::string_view text, double size, double width, int lines) const {
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        OwnedFontDesc desc(pango_font_description_new());
        pango_font_description_set_family(desc.get(), textFamily.c_str());
        pango_font_description_set_size(desc.get(), static_cast<int>(std::lround(size * PANGO_SCALE)));
        pango_layout_set_font_description(l, desc.get());
        pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(l, -lines);
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        int w = 0, h = 0;
        pango_layout_get_size(l, &w, &h);
        return h / double(PANGO_SCALE);
    }

    static void Show(cairo_t* cr, PangoLayout* l, double x, double y) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l);
    }

    void PaintCutMarks(cairo_t* cr) {
        if (options.perPage == 1) return;  // the slip is the page
        const double right = grid.left + grid.columns * grid.cellWidth;
        const double bottom = grid.top + grid.rows * grid.cellHeight;
        const double tick = Mm(4);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.4);
        // Solid ticks in the margin at each end of every cut line, for a
        // guillotine to be set on.
        for (int c = 0; c <= grid.columns; ++c) {
            const double x = grid.left + c * grid.cellWidth;
            cairo_move_to(cr, x, grid.top - tick - Mm(1));
            cairo_line_to(cr, x, grid.top - Mm(1));
            cairo_move_to(cr, x, bottom + Mm(1));
            cairo_line_to(cr, x, bottom + tick + Mm(1));
        }
        for (int r = 0; r <= grid.rows; ++r) {
            const double y = grid.top + r * grid.cellHeight;
            cairo_move_to(cr, grid.left - tick - Mm(1), y);
            cairo_line_to(cr, grid.left - Mm(1), y);
            cairo_move_to(cr, right + Mm(1), y);
            cairo_line_to(cr, right + tick + Mm(1), y);
        }
        cairo_stroke(cr);
        // Dashed lines along the cuts, for scissors.
        const double dash[] = {Mm(2), Mm(1.5)};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
        cairo_set_line_width(cr, 0.3);
        for (int c = 0; c <= grid.columns; ++c) {
            const double x = grid.left + c * grid.cellWidth;
            cairo_move_to(cr, x, grid.top);
            cairo_line_to(cr, x, bottom);
        }
        for (int r = 0; r <= grid.rows; ++r) {
            const double y = grid.top + r * grid.cellHeight;
            cairo_move_to(cr, grid.left, y);
            cairo_line_to(cr, right, y);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    void PaintSlip(cairo_t* cr, const Slip& slip, double x0, double y0) {
        const double s = scale;
        const double pad = Padding();
        const double x = x0 + pad;
        const double width = SlipTextWidth();
        double y = y0 + pad;

        cairo_set_source_rgb(cr, 0, 0, 0);
        Show(cr, title.get(), x, y);
        y += titleHeight + Mm(1) * s;
        cairo_set_line_width(cr, 0.6 * s);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + width, y);
        cairo_stroke(cr);
        y += Mm(3) * s;

        // The label, then its value beside it on the same middle line (in
        // this order, so that extracted text reads label, value).
        const double labelWidth = LabelWidth();
        auto field = [&](PangoLayout* label, double labelHeight, std::string_view text, double size,
                         bool bold) {
            const double valueHeight =
                SetLine(value.get(), text, monoFamilies, size * s, std::min(size * s, kMinValueSize),
                        width - labelWidth, bold, Overflow::Wrap);
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            Show(cr, label, x, y + (valueHeight - labelHeight) / 2);
            cairo_set_source_rgb(cr, 0, 0, 0);
            Show(cr, value.get(), x + labelWidth, y);
            y += valueHeight + Mm(2) * s;
        };
        field(idLabel.get(), idLabelHeight, slip.id, kIdSize, false);
        field(passwordLabel.get(), passwordLabelHeight, slip.password, kPasswordSize, true);

        if (!options.note.empty()) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            // At the foot of the slip, or just below the password when the
            // slip is short.
            const double footY = y0 + grid.cellHeight - pad - noteHeight;
            Show(cr, note.get(), x, std::max(y + Mm(1) * s, footY));
        }
    }

    void PaintPage(cairo_t* cr, std::span<const Slip> slips) {
        const guint serial = pango_context_get_serial(context.get());
        pango_cairo_update_context(cr, context.get());
        if (pango_context_get_serial(context.get()) != serial) {
            for (auto* l : {&title, &idLabel, &passwordLabel, &note, &value})
                pango_layout_context_changed(l->get());
        }
        PaintCutMarks(cr);
        const std::size_t count = std::min(slips.size(), static_cast<std::size_t>(options.perPage));
        for (std::size_t i = 0; i < count; ++i) {
            const int row = static_cast<int>(i) / grid.columns;
            const int column = static_cast<int>(i) % grid.columns;
            cairo_save(cr);
            PaintSlip(cr, slips[i], grid.left + column * grid.cellWidth, grid.top + row * grid.cellHeight);
            cairo_restore(cr);
        }
    }
};

SlipPainter::SlipPainter(SlipOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
SlipPainter::~SlipPainter() = default;

const SlipOptions& SlipPainter::Options() const noexcept { return impl_->options; }
PageSize SlipPainter::Page() const noexcept { return impl_->page; }

void SlipPainter::PaintPage(void* cairoContext, std::span<const Slip> slips) {
    impl_->PaintPage(static_cast<cairo_t*>(cairoContext), slips);
}

void SlipPainter::PaintPageBand(std::span<const Slip> slips, double pixelsPerPoint, int top,
                                unsigned char* pixels, int width, int height, int stride) {
    OwnedSurface surface(
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride));
    OwnedCairo cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_translate(cr.get(), 0, -top);
    cairo_scale(cr.get(), pixelsPerPoint, pixelsPerPoint);
    impl_->PaintPage(cr.get(), slips);
    cairo_surface_flush(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        throw Error(Format(_("cannot draw the slips ({reason})"),
                           {{"reason", cairo_status_to_string(cairo_status(cr.get()))}}));
    }
}

struct SlipPdfWriter::Impl {
    SlipPainter painter;
    Sink sink;
    std::exception_ptr sinkError;
    OwnedSurface surface;
    OwnedCairo cr;
    std::vector<Slip> pending;  // the page being filled
    int pages = 0;
    bool any = false;

    Impl(SlipOptions options, Sink s) : painter(std::move(options)), sink(std::move(s)) {
        const PageSize page = painter.Page();
        surface.reset(cairo_pdf_surface_create_for_stream(&Impl::Write, this, page.width, page.height));
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                       std::string(kSlipDocumentTitle).c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, NowIso8601().c_str());
        cr.reset(cairo_create(surface.get()));
        Check();
        pending.reserve(static_cast<std::size_t>(painter.Options().perPage));
    }

    ~Impl() {
        // Abandoned: nothing more reaches the sink.
        sink = nullptr;
        cr.reset();
        surface.reset();
    }

    static std::string NowIso8601() {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&now, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
        std::string s = text;
        if (s.size() >= 5) s.insert(s.size() - 2, ":");  // +0900 -> +09:00
        return s;
    }

    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<Impl*>(closure);
        if (self->sinkError || !self->sink) return CAIRO_STATUS_WRITE_ERROR;
        try {
            self->sink(std::string_view(reinterpret_cast<const char*>(data), length));
            return CAIRO_STATUS_SUCCESS;
        } catch (...) {
            self->sinkError = std::current_exception();
            return CAIRO_STATUS_WRITE_ERROR;
        }
    }

    void Check() {
        if (sinkError) std::rethrow_exception(sinkError);
        const cairo_status_t status = cr ? cairo_status(cr.get()) : cairo_surface_status(surface.get());
        if (status != CAIRO_STATUS_SUCCESS) {
            throw Error(Format(_("cannot make the slips' PDF ({reason})"),
                               {{"reason", cairo_status_to_string(status)}}));
        }
    }

    void EmitPage() {
        painter.PaintPage(cr.get(), pending);
        cairo_show_page(cr.get());
        pending.clear();
        ++pages;
        Check();
    }
};

SlipPdfWriter::SlipPdfWriter(SlipOptions options, Sink sink)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(sink))) {}
SlipPdfWriter::~SlipPdfWriter() = default;

void SlipPdfWriter::Add(Slip slip) {
    impl_->pending.push_back(std::move(slip));
    impl_->any = true;
    if (impl_->pending.size() == static_cast<std::size_t>(impl_->painter.Options().perPage))
        impl_->EmitPage();
}

int SlipPdfWriter::Finish() {
    if (!impl_->any) throw Error(Translate(kMsgNoSlips));
    if (!impl_->pending.empty()) impl_->EmitPage();
    impl_->cr.reset();
    cairo_surface_finish(impl_->surface.get());
    if (impl_->sinkError) std::rethrow_exception(impl_->sinkError);
    const cairo_status_t status = cairo_surface_status(impl_->surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw Error(
            Format(_("cannot make the slips' PDF ({reason})"), {{"reason", cairo_status_to_string(status)}}));
    }
    return impl_->pages;
}

}  // namespace pelq
