// A story page as NewsParser fetches and cleans it: the page comes from a
// server on loopback, read up to its first zero byte as UTF-8, with the
// vendor's credit line and credit link taken out.
//
// Whatever the page: no crash or hang; the fetch ends in exactly one change
// of the content, which is never the failure page (the server answered);
// and the content is the page with text taken out, never added.

#include "fuzzsupport.h"

#include <newsparser.h>

namespace {

FuzzSupport::LoopbackHttp &server()
{
    static FuzzSupport::LoopbackHttp instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray page(reinterpret_cast<const char *>(data), int(size));
    server().serve("/story.html", page, 200, "text/html");
    int changes = 0;
    NewsParser parser(server().address() + QStringLiteral("/story.html"));
    QObject::connect(&parser, &NewsParser::HTMLcontentChanged, [&changes] { ++changes; });
    FUZZ_CHECK(FuzzSupport::spinUntil([&changes] { return changes > 0; }));
    // Anything else it would say comes now.
    QCoreApplication::processEvents();
    FUZZ_CHECK(changes == 1);
    const QString content = parser.getHTMLcontent();
    FUZZ_CHECK(content != NewsParser::FAILED_PAGE || page.startsWith(NewsParser::FAILED_PAGE.toUtf8()));
    const int zero = page.indexOf('\0');
    if (zero >= 0)
        page.truncate(zero);
    FUZZ_CHECK(content.size() <= QString::fromUtf8(page).size());
    return 0;
}
