// Link preview parsing of a page as large as a preview reads (256 KiB): pages built to make a
// backtracking search take minutes, beside an ordinary page of the same size, and beside decoding
// that page from UTF-8 (which the worker does first) as the raw baseline.
#include "media/LinkPreviewFetcher.h"
#include "media/LinkPreviewParser.h"

#include <benchmark/benchmark.h>

namespace {

const QString url = QStringLiteral("https://www.example.org/article");

// The pattern repeated until the page holds the most a preview reads.
QByteArray repeatedToTheLimit(const QByteArray &pattern)
{
    QByteArray page;
    while (page.size() + pattern.size() <= LinkPreviewFetcher::maxBodyBytes) {
        page += pattern;
    }
    return page;
}

// A news article: a head with the usual meta tags and scripts, then paragraphs, links and
// scattered markup up to the size limit.
QByteArray ordinaryPage()
{
    QByteArray head = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>Harbour opens after a year of works | Example News</title>"
                      "<meta name=\"description\" content=\"The old harbour reopens with new quays &amp; a ferry.\">"
                      "<meta property=\"og:type\" content=\"article\">"
                      "<meta property=\"og:title\" content=\"Harbour opens after a year of works\">"
                      "<meta property=\"og:description\" content=\"The old harbour reopens with new quays.\">"
                      "<meta property=\"og:site_name\" content=\"Example News\">"
                      "<meta name=\"twitter:card\" content=\"summary_large_image\">"
                      "<link rel=\"stylesheet\" href=\"/static/site.css\">"
                      "<script>window.config = {\"region\": \"eu\", \"flags\": ['a', 'b']};</script></head><body>";
    const QByteArray paragraph =
        "<div class=\"para\"><p>The quay was rebuilt from the ground up, said the harbour master, "
        "and the <a href=\"/ferries?route=12&amp;day=mon\" title='Ferry times'>ferry</a> runs again "
        "from Monday &gt; see the timetable.</p><img src=\"/img/quay.jpg\" alt=\"The new quay\"></div>\n";
    QByteArray page = head;
    while (page.size() + paragraph.size() + 16 <= LinkPreviewFetcher::maxBodyBytes) {
        page += paragraph;
    }
    return page + "</body></html>";
}

void parse(benchmark::State &state, const QByteArray &bytes)
{
    const QString page = QString::fromUtf8(bytes);
    for (auto _ : state) {
        auto snapshot = LinkPreviewParser::parse(url, page);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_Parse_MetaTagsNeverClosed(benchmark::State &state)
{
    parse(state, repeatedToTheLimit("<meta property='og:title' content='x' "));
}

void BM_Parse_MetaAttributesNeverClosed(benchmark::State &state)
{
    parse(state, repeatedToTheLimit("<meta property='og:title' "));
}

void BM_Parse_OneMetaTagOf256KiB(benchmark::State &state)
{
    parse(state, repeatedToTheLimit("<meta property='og:title' content='x' ") + ">");
}

void BM_Parse_TitlesNeverClosed(benchmark::State &state)
{
    parse(state, repeatedToTheLimit("<title>a"));
}

void BM_Parse_OrdinaryPage(benchmark::State &state)
{
    parse(state, ordinaryPage());
}

void BM_DecodeUtf8_OrdinaryPage(benchmark::State &state)
{
    const QByteArray bytes = ordinaryPage();
    for (auto _ : state) {
        QString page = QString::fromUtf8(bytes);
        benchmark::DoNotOptimize(page.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_Parse_MetaTagsNeverClosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_MetaAttributesNeverClosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_OneMetaTagOf256KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_TitlesNeverClosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_OrdinaryPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8_OrdinaryPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
