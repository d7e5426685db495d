// The application-state document past each tab's plain values: what the
// window rebuilds from it at start. Each "centralWidget" element (the first
// three) becomes a tab of the program's own window, restored from it
// (CentralWidget::restoreFromNode: the undocked window, the surface size,
// the related-stocks settings, every stored sub-window opened in its view);
// the "leftPart" element is read by a new left panel
// (LeftPanelController::loadAll).
//
// Whatever the document: no crash; every sub-window a tab opens lies within
// the bounds a stored place and size are kept to (a file may hold any
// number up to 2^31); the left panel keeps what it read: written again
// and read into another panel, it gives the same document; and once the
// tabs are closed and the panels gone, the window, the engine and the
// application hold as many objects as before: an object made on each read
// and handed to a parent that stays is lost all the same, yet the leak
// check at exit cannot see it (the parent still holds it).

#include "fuzzsupport.h"
#include "marketfixture.h"
#include "../workspace/centralwidgettestaccess.h"

#include <applicationwindow.h>
#include <boundedxmlreader.h>
#include <centralwidget.h>
#include <leftpanelcontroller.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <profile.h>
#include <stylemanager.h>
#include <tablayout.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QDomDocument>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>
#include <cstdlib>

namespace {

struct Host
{
    QQmlEngine *engine = nullptr;
    MarketDataProvider *provider = nullptr;
    ApplicationWindow *window = nullptr;
    int objects = 0;
};

Host &host()
{
    static Host made;
    return made;
}

// What a window holds once the event loop has run: views hand the items
// they drop to deleteLater (parented to the application meanwhile), and no
// loop runs here between inputs.
int objectCount()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Host &made = host();
    return made.window->findChildren<QObject *>().size() + made.engine->findChildren<QObject *>().size()
        + qApp->findChildren<QObject *>().size() + QApplication::allWidgets().size();
}

QDomElement firstDescendant(const QDomElement &root, const QString &name)
{
    return root.isNull() ? QDomElement() : root.elementsByTagName(name).at(0).toElement();
}

void checkTab(const QDomElement &stored, quint64 id)
{
    QDomElement element = stored;
    auto *tab = new CentralWidget(host().provider, ListingId(), id, host().window, true,
                                  element.attribute(QStringLiteral("tabTitle")),
                                  element.attribute(QStringLiteral("link"), WorkspaceConstants::LINK_UNLINKED));
    tab->restoreFromNode(element);
    QCoreApplication::processEvents();
    const QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    if (area) {
        for (const QString &kind : WorkspaceConstants::WIDGET_KINDS) {
            const QQuickItem *window = area->findChild<QQuickItem *>(kind);
            if (!window)
                continue;
            for (const qreal value : {window->x(), window->y(), window->width(), window->height()})
                FUZZ_CHECK(std::fabs(value) <= TabLayout::MAX_EXTENT);
        }
    }
    delete tab;
}

QString panelDocument(const LeftPanelController &panel)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("leftPart"));
    document.appendChild(root);
    panel.saveAll(document, root);
    return document.toString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    // The views and the pictures are found beside the program in the bundle.
    FUZZ_CHECK(QDir::setCurrent(QStringLiteral(QUORVANE_FUZZ_MACOS_DIR)));
    StyleManager::init();
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();
    Host &made = host();
    made.engine = new QQmlEngine;
    made.provider = new MarketDataProvider(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*made.provider->listingDatastore(), MarketFixture::market());
    made.provider->listingDatastore()->finishProcessingInitialData();
    made.window = new ApplicationWindow(made.provider, made.engine);
    made.window->loadApp();
    made.window->resize(1400, 800);
    made.window->show();

    // Once through a tab with every kind of sub-window, so that what Qt
    // keeps for the whole process (caches made as views first show, the
    // objects views bind to) is made now: it ends at exit in the reverse
    // order it was made, and the window must go before it does.
    QDomDocument warmUp;
    warmUp.setContent(QStringLiteral(
        R"(<centralWidget detached="false" width="1250" height="640">)"
        R"(<chart posX="0" posY="0" width="670" height="350"/><news posX="720" posY="350" width="320" height="300"/>)"
        R"(<calendar posX="5" posY="6" width="700" height="450"/><timesale posX="547" posY="350" width="170" height="300"/>)"
        R"(<basics posX="0" posY="350" width="180" height="300"/><booksummary posX="184" posY="350" width="360" height="300"/>)"
        R"(<augur posX="0" posY="700" width="1044" height="300"/><filterbuilder posX="0" posY="0" width="960" height="570"/>)"
        R"(</centralWidget>)"));
    checkTab(warmUp.documentElement(), 999);
    made.objects = objectCount();
    std::atexit([] {
        delete host().window;
        delete host().provider;
        delete host().engine;
    });
    return 0;
}

namespace {

void readState(const QByteArray &input)
{
    // As the window reads its state file.
    QDomDocument document;
    if (!BoundedXmlReader::parse(input, &document))
        return;
    const QDomElement root = document.firstChildElement();

    const QDomElement rightPart = firstDescendant(root, QStringLiteral("rightPart"));
    const QDomNodeList tabs = rightPart.elementsByTagName(QStringLiteral("centralWidget"));
    for (int i = 0; i < tabs.size() && i < 3; ++i)
        checkTab(tabs.at(i).toElement(), quint64(1000 + i));

    const QDomElement leftPart = firstDescendant(root, QStringLiteral("leftPart"));
    LeftPanelController panel(host().window);
    panel.loadAll(leftPart);
    const QString written = panelDocument(panel);
    // A file with characters no writer can put back is none the program
    // wrote; the rows it gives still come back as written.
    QDomDocument again;
    FUZZ_CHECK(BoundedXmlReader::parse(written, &again) || !FuzzSupport::onlyXmlCharacters(input));
    if (again.isNull())
        return;
    LeftPanelController reread(host().window);
    reread.loadAll(again.documentElement());
    FUZZ_CHECK(panelDocument(reread) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readState(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    FUZZ_CHECK(objectCount() == host().objects);
    return 0;
}
