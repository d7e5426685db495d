// Lines on indicator panes through sequences of the trader's steps: adding,
// removing, clearing and replacing indicators, undo and redo, closing and
// opening the chart, a tab following another listing and back, a second tab
// of a listing closed, a new default set, a restart, and lines drawn,
// deleted and dragged. Each tab is a chart view with its indicator model and
// tools, set up in the order the tab workspace sets them up; every step is
// checked against a plain reference of what the trader made (each listing's
// indicator list, each line's indicator): a line is shown on its own
// indicator's pane, or, while its indicator is gone, nowhere (and an undo
// brings it back); no pane goes beyond the list; a drag writes values of the
// line's own pane; the charts file holds what the reference holds. A list
// may hold two or three equal copies of an indicator (set so, or read so
// from the charts file): each is an indicator of its own, known by its place
// among its equals.
//
// Thousands of random sequences run by default; QUORVANE_INDICATOR_SEQUENCES
// asks for another number and QUORVANE_INDICATOR_SEED for another first
// seed. A failing sequence is printed with its seed and its steps, in the
// form the fixed rows take.

#include <addextensioncommand.h>
#include <chartcontroller.h>
#include <chartcursortool.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <chartextensionmenuinfo.h>
#include <chartlineextension.h>
#include <chartlineextensioninfo.h>
#include <chartspace.h>
#include <chartviewsettings.h>
#include <charttextextensioneditor.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <deleteextensioncommand.h>
#include <listingdatastore.h>
#include <marketdata.h>
#include <objectfactory.h>
#include <profile.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <tidatamodel.h>
#include <timeline.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

#include "../charts/chartwidgettestaccess.h"

namespace {

using Point = ChartExtension::Point;

const QString kEmail = QStringLiteral("indicator.drawings@example.com");
const QString kPrefix = QStringLiteral("indicator_drawings_example_com");
const QStringList kSymbols = {QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")};
const int kBars = 240;
// Each line has a stretch of the visible bars of its own, so no two lines of
// a pane lie under one pixel and a drag takes exactly the line it means.
const int kLineSlots = 10;

// An indicator the trader can add, as the indicator menu asks for it.
struct Kind
{
    TI::Type type;
    int numParams;
    double p0, p1, p2;
    QString name;
    bool ownPane;
};

const QVector<Kind> &kinds()
{
    static const QVector<Kind> all = {
        {TI::RSI, 1, 14, 0, 0, QStringLiteral("RSI(14)"), true},
        {TI::MACD, 3, 12, 26, 9, QStringLiteral("MACD(12,26,9)"), true},
        {TI::MM, 1, 10, 0, 0, QStringLiteral("MM(10)"), true},
        {TI::SO, 3, 14, 3, 3, QStringLiteral("SO(14,3,3)"), true},
        {TI::MPA, 1, 20, 0, 0, QStringLiteral("MPA(20)"), false},
        {TI::MVA, 1, 20, 0, 0, QStringLiteral("MVA(20)"), false},
    };
    return all;
}

const Kind *kindNamed(const QString &name)
{
    for (const Kind &kind : kinds()) {
        if (kind.name == name || kind.name.startsWith(name + QLatin1Char('(')))
            return &kind;
    }
    return nullptr;
}

bool hasOwnPane(const QString &name)
{
    const Kind *kind = kindNamed(name);
    return kind && kind->ownPane;
}

// An indicator in the reference: its name, which tells its kind and
// parameters, then a bar and how it looks (its colours and value tag), which
// decide whether a list equals the default set; then, once it is in a list,
// an at sign and its number among the indicators of its name (1 for the
// first), which it keeps while it is away and which a copy that takes its
// place takes over. Name and number are the indicator's identity, its key.
QString nameOf(const QString &item)
{
    return item.section(QLatin1Char('|'), 0, 0);
}

// That part of each item, in the list's order.
QStringList eachOf(const QStringList &items, QString (*part)(const QString &))
{
    QStringList out;
    for (const QString &item : items)
        out << part(item);
    return out;
}

QStringList namesOf(const QStringList &items)
{
    return eachOf(items, nameOf);
}

// How it looks, without its number.
QString lookOf(const QString &item)
{
    return item.section(QLatin1Char('@'), 0, 0);
}

QStringList looksOf(const QStringList &items)
{
    return eachOf(items, lookOf);
}

int numberOf(const QString &item)
{
    return item.section(QLatin1Char('@'), 1, 1).toInt();
}

QString keyOf(const QString &item)
{
    return nameOf(item) + QLatin1Char('@') + QString::number(numberOf(item));
}

QStringList keysOf(const QStringList &items)
{
    return eachOf(items, keyOf);
}

QString numbered(const QString &item, int number)
{
    return lookOf(item) + QLatin1Char('@') + QString::number(number);
}

// The smallest number no other indicator of the name holds in the list.
int freeNumber(const QStringList &list, const QString &name)
{
    int number = 1;
    while (keysOf(list).contains(name + QLatin1Char('@') + QString::number(number)))
        ++number;
    return number;
}

QString itemOf(const TIDataStorage &record)
{
    return record.getName() + QLatin1Char('|') + record.getColorNames().join(QLatin1Char(','))
        + (record.displayTag() ? QStringLiteral("/tag") : QString());
}

// The indicator's pane number in a chart of this list: the price and volume
// panes first, then one pane per indicator that has its own, in list order.
int paneNumber(const QStringList &list, const QString &key)
{
    if (key.isEmpty())
        return 0; // the price pane
    int number = 2;
    for (const QString &item : list) {
        if (keyOf(item) == key)
            return hasOwnPane(nameOf(item)) ? number : -1;
        if (hasOwnPane(nameOf(item)))
            ++number;
    }
    return -1;
}

QStringList ownPanes(const QStringList &list)
{
    QStringList out;
    for (const QString &name : namesOf(list)) {
        if (hasOwnPane(name))
            out << name;
    }
    return out;
}

// A step names an indicator of the list by its kind, and the n-th of its
// kind as "RSI.2": its row, -1 when the list has none.
int rowNamed(const QStringList &list, const QString &word)
{
    static const QRegularExpression numberedWord(QStringLiteral("^(.*)\\.(\\d+)$"));
    const QRegularExpressionMatch match = numberedWord.match(word);
    const Kind *kind = kindNamed(match.hasMatch() ? match.captured(1) : word);
    int wanted = match.hasMatch() ? match.captured(2).toInt() : 1;
    for (int row = 0; kind && row < list.size(); ++row) {
        if (nameOf(list.at(row)) == kind->name && --wanted == 0)
            return row;
    }
    return -1;
}

// How a step names the indicator in this row: "RSI(14)", "RSI(14).2".
QString wordFor(const QStringList &list, int row)
{
    const QString name = nameOf(list.at(row));
    const int n = namesOf(list.mid(0, row + 1)).count(name);
    return n == 1 ? name : name + QLatin1Char('.') + QString::number(n);
}

class Dispatcher : public RequestDispatcher
{
public:
    Dispatcher()
        : store(nullptr)
    {
        for (int i = 0; i < kSymbols.size(); ++i)
            store.setValues({{SimpleListingFieldEnum::eSymbol, kSymbols.at(i)}}, ListingId(i + 1),
                            ListingDatastore::Today);
    }
    void sendRequest(MarketDataRequest *request) override { delete request; }
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

    ListingDatastore store;
};

HistoricalPriceData bars()
{
    HistoricalPriceData data;
    const qint64 start = MarketData::marketTimeToMSecs(QDate(2017, 3, 14), QTime(9, 30));
    for (int i = 0; i < kBars; ++i) {
        const float c = 10.0f + 2.0f * std::sin(float(i) / 9.0f) + float(i % 7) * 0.05f;
        data.time.append(start + qint64(i) * 60000);
        data.open.append(c - 0.1f);
        data.close.append(c);
        data.high.append(c + 0.3f);
        data.low.append(c - 0.4f);
        data.volume.append(float(100 + (i * 37) % 250));
    }
    return data;
}

QColor colorOf(int line)
{
    return QColor(200, line / 256, line % 256);
}

int lineOf(const QColor &color)
{
    return color.red() == 200 ? color.green() * 256 + color.blue() : -1;
}

QString chartsPath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + kPrefix + QStringLiteral("_charts.xml");
}

void sendMouse(ChartWidget *chart, QEvent::Type type, const QPointF &pos)
{
    QMouseEvent event(type, pos, pos, pos, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &event);
}

// The messages of the running sequence, shown when it fails.
QStringList &messages()
{
    static QStringList lines;
    return lines;
}

void keepMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (messages().size() > 60)
        messages().removeFirst();
    messages() << text;
}

// ---------------------------------------------------------------- the reference

// What the trader made, in plain values: each listing's indicators by name
// and each line's indicator, with the undo steps that change them.
struct Reference
{
    struct Step
    {
        enum Kind { Indicators, Line, DeleteLine, Drag } kind = Indicators;
        QStringList leaving; // indicators the step takes away (undo: brings back)
        QStringList coming;  // indicators it adds unless the list holds them (numbered as they first come)
        QVector<int> held;   // lines taken away with their indicators, kept for the undo
        int line = -1;
    };
    struct Listing
    {
        QStringList list;
        bool following = false; // shows the default set, which the file does not hold for it
        bool entry = false;     // the controller keeps something for it
        QVector<Step> steps;
        int done = 0;
    };
    struct Line
    {
        QString symbol;
        QString indicator; // its key; empty: the price pane
        bool stored = true;
    };

    std::map<QString, Listing> listings;
    QStringList defaults; // as they look, without numbers
    std::map<int, Line> lines;

    // The list `items` numbered where they have no number yet: an item that
    // comes as one of its name leaves `before` takes that one's number (the
    // k-th of a name that leaves to the k-th that comes), the others the
    // smallest free. Gives, for each item, its place in the result.
    static QStringList numberNew(const QStringList &before, QStringList items)
    {
        QStringList leavers;
        for (const QString &item : before) {
            if (!keysOf(items).contains(keyOf(item)))
                leavers << item;
        }
        for (const QString &leaver : qAsConst(leavers)) {
            for (QString &item : items) {
                if (numberOf(item) == 0 && nameOf(item) == nameOf(leaver)) {
                    item = numbered(item, numberOf(leaver));
                    break;
                }
            }
        }
        for (QString &item : items) {
            if (numberOf(item) == 0)
                item = numbered(item, freeNumber(items, nameOf(item)));
        }
        return items;
    }

    // One change of a listing's list by a step: an indicator goes when the
    // list holds its key, and comes unless it does; the lines of indicators
    // that go leave with them into `held`; those held whose indicator is
    // back return. New indicators get their numbers here, for the step's
    // later rounds.
    void change(const QString &symbol, const QStringList &leaving, QStringList &coming, QVector<int> &held)
    {
        Listing &l = listings[symbol];
        QStringList next = l.list;
        for (const QString &item : leaving) {
            const int at = keysOf(next).indexOf(keyOf(item));
            if (at >= 0)
                next.removeAt(at);
        }
        QVector<int> cameAt(coming.size(), -1);
        for (int i = 0; i < coming.size(); ++i) {
            if (numberOf(coming.at(i)) > 0 && keysOf(next).contains(keyOf(coming.at(i))))
                continue;
            cameAt[i] = next.size();
            next << coming.at(i);
        }
        next = numberNew(l.list, next);
        for (int i = 0; i < coming.size(); ++i) {
            if (cameAt.at(i) >= 0)
                coming[i] = next.at(cameAt.at(i));
        }
        QVector<int> taken;
        for (auto &[id, line] : lines) {
            if (line.symbol == symbol && line.stored && !line.indicator.isEmpty()
                && !keysOf(next).contains(line.indicator)) {
                line.stored = false;
                taken << id;
            }
        }
        for (int id : qAsConst(held)) {
            if (keysOf(next).contains(lines[id].indicator))
                lines[id].stored = true;
            else
                taken << id;
        }
        held = taken;
        l.list = next;
        l.following = looksOf(next) == defaults;
        l.entry = true;
    }

    void redo(const QString &symbol, Step &step)
    {
        switch (step.kind) {
        case Step::Indicators:
            change(symbol, step.leaving, step.coming, step.held);
            break;
        case Step::Line:
            lines[step.line].stored = true;
            break;
        case Step::DeleteLine:
            lines[step.line].stored = false;
            break;
        case Step::Drag:
            break;
        }
    }

    void undo(const QString &symbol, Step &step)
    {
        switch (step.kind) {
        case Step::Indicators:
            change(symbol, step.coming, step.leaving, step.held);
            break;
        case Step::Line:
            lines[step.line].stored = false;
            break;
        case Step::DeleteLine:
            lines[step.line].stored = true;
            break;
        case Step::Drag:
            break;
        }
    }

    void push(const QString &symbol, Step step)
    {
        Listing &l = listings[symbol];
        l.steps.resize(l.done);
        l.entry = true;
        redo(symbol, step);
        l.steps << step;
        ++l.done;
    }

    // A chart opens on the listing or a tab follows it: the listing's own
    // list, or the default set when it has none or follows it. The copies of
    // the set take the places (and numbers) of the indicators they replace.
    // An own list is put back as it was, and follows the set from then on
    // if it equals it.
    void show(const QString &symbol)
    {
        Listing &l = listings[symbol];
        if (l.list.isEmpty() || l.following) {
            l.list = numberNew(l.list, defaults);
            l.following = true;
        } else {
            l.following = looksOf(l.list) == defaults;
        }
        l.entry = true;
    }

    // The listing's list becomes the default set; every listing that follows
    // the set (or has no list of its own) gets the new one, as a step of its
    // own, when that changes what it shows; the listing itself always.
    void saveDefault(const QString &symbol)
    {
        defaults = looksOf(listings[symbol].list);
        listings[symbol].following = true;
        for (auto &[other, l] : listings) {
            if (!l.entry || !(l.following || l.list.isEmpty()))
                continue;
            if (other != symbol && namesOf(l.list) == namesOf(defaults))
                continue;
            Step step;
            step.leaving = l.list;
            step.coming = defaults;
            push(other, step);
        }
    }

    // The charts file as the next run reads it; the undo history is gone.
    // The file keeps each line's pane number: a line stays with the
    // indicator in its place, whose number is now its place among its
    // equals.
    void restart()
    {
        for (auto &[symbol, l] : listings) {
            l.steps.clear();
            l.done = 0;
            bool hasLines = false;
            for (const auto &[id, line] : lines)
                hasLines = hasLines || (line.symbol == symbol && line.stored);
            const bool ownList = !l.following && !l.list.isEmpty();
            const QStringList before = l.list;
            l.entry = hasLines || ownList;
            QStringList looks;
            if (ownList) {
                looks = looksOf(l.list);
                l.following = looks == defaults;
            } else {
                looks = l.entry ? defaults : QStringList();
                l.following = l.entry;
            }
            l.list = numberNew({}, looks);
            QHash<QString, QString> moved;
            for (int i = 0; i < before.size() && i < l.list.size(); ++i) {
                if (nameOf(before.at(i)) == nameOf(l.list.at(i)))
                    moved.insert(keyOf(before.at(i)), keyOf(l.list.at(i)));
            }
            for (auto &[id, line] : lines) {
                if (line.symbol == symbol && !line.indicator.isEmpty())
                    line.indicator = moved.value(line.indicator, line.indicator);
            }
        }
        for (auto it = lines.begin(); it != lines.end();) {
            if (it->second.stored)
                ++it;
            else
                it = lines.erase(it);
        }
    }
};

// ---------------------------------------------------------------- the program

// One tab with its chart, set up as the tab workspace sets up its chart.
struct Tab
{
    QString name;
    QString symbol;
    std::unique_ptr<QQmlContext> context;
    std::unique_ptr<ChartExtensionMenuInfo> menu;
    std::unique_ptr<ChartLineExtensionInfo> info;
    std::unique_ptr<ChartTextExtensionEditor> editor;
    std::unique_ptr<ChartWidget> chart;
    ChartToolManager *tools = nullptr;
    TIDataModel *model = nullptr;
};

ListingId listingOf(const QString &symbol)
{
    return ListingId(kSymbols.indexOf(symbol) + 1);
}

class Session
{
public:
    Session(QQmlEngine *engine, Dispatcher *dispatcher)
        : m_engine(engine)
        , m_dispatcher(dispatcher)
    {
        QFile::remove(chartsPath());
        Settings settings(Utilities::getMainSettingsFilePath());
        if (!settings.value(kPrefix + QStringLiteral("/indicators")).toString().isEmpty())
            settings.setValue(kPrefix + QStringLiteral("/indicators"), QString());
        m_controller = std::make_unique<ChartController>();
    }

    ~Session()
    {
        while (!m_tabs.empty())
            closeTab(m_tabs.begin()->first);
        m_controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs one step given as text; an empty answer when the program and the
    // reference agree after it, else what differs.
    QString run(const QString &stepText)
    {
        const QStringList words = stepText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString op = words.value(0);
        const QString tabName = words.value(1);
        const QString arg = words.value(2);
        if (op == QLatin1String("restart")) {
            restart();
            return check();
        }
        if (op == QLatin1String("open")) {
            openTab(tabName, arg);
            return check();
        }
        auto found = m_tabs.find(tabName);
        if (found == m_tabs.end())
            return QStringLiteral("no tab %1").arg(tabName);
        Tab &tab = *found->second;
        Reference::Listing &listing = m_ref.listings[tab.symbol];
        QString result;
        if (op == QLatin1String("add")) {
            const Kind *kind = kindNamed(arg);
            tab.model->addIndicator(kind->type, kind->numParams, kind->p0, kind->p1, kind->p2);
            if (!namesOf(listing.list).contains(kind->name)) {
                // It looks as the model made it (a colour of its own).
                QString item = kind->name + QStringLiteral("|?");
                for (const TIDataStoragePtr &record : tab.model->getAllIndicators()) {
                    if (record->getName() == kind->name)
                        item = itemOf(*record);
                }
                Reference::Step step;
                step.coming = QStringList{item};
                m_ref.push(tab.symbol, step);
            }
        } else if (op == QLatin1String("remove")) {
            const int row = rowNamed(listing.list, arg);
            tab.model->removeIndicator(row);
            if (row >= 0) {
                Reference::Step step;
                step.leaving = QStringList{listing.list.at(row)};
                m_ref.push(tab.symbol, step);
            }
        } else if (op == QLatin1String("clear")) {
            tab.model->clear();
            if (!listing.list.isEmpty()) {
                Reference::Step step;
                step.leaving = listing.list;
                m_ref.push(tab.symbol, step);
            }
        } else if (op == QLatin1String("set")) {
            QVector<TIDataStoragePtr> set;
            QStringList names;
            for (const QString &word : arg.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
                const Kind *kind = kindNamed(word);
                TIDataStoragePtr record(new TIDataStorage);
                record->setName(kind->name);
                record->setType(kind->type);
                record->setParam0(kind->p0);
                record->setParam1(kind->p1);
                record->setParam2(kind->p2);
                record->setActive(true);
                record->setColor(0, Qt::darkCyan);
                set << record;
                names << itemOf(*record);
            }
            tab.model->setIndicators(set);
            Reference::Step step;
            step.leaving = listing.list;
            step.coming = names;
            m_ref.push(tab.symbol, step);
        } else if (op == QLatin1String("undo")) {
            tab.chart->undo();
            if (listing.done > 0)
                m_ref.undo(tab.symbol, listing.steps[--listing.done]);
        } else if (op == QLatin1String("redo")) {
            tab.chart->redo();
            if (listing.done < listing.steps.size())
                m_ref.redo(tab.symbol, listing.steps[listing.done++]);
        } else if (op == QLatin1String("reopen")) {
            setUpChart(tab);
        } else if (op == QLatin1String("switch")) {
            followListing(tab, arg);
        } else if (op == QLatin1String("close")) {
            closeTab(tabName);
        } else if (op == QLatin1String("default")) {
            // What the chart's "save as default" does for its indicators
            // (it also stores its time frame, of no concern here).
            m_controller->saveIndicatorsAsDefault(tab.symbol);
            m_ref.saveDefault(tab.symbol);
        } else if (op == QLatin1String("line")) {
            if (arg == QLatin1String("price")) {
                result = drawLine(tab, QString());
            } else {
                const int row = rowNamed(listing.list, arg);
                if (row < 0)
                    return QStringLiteral("no %1 to draw on").arg(arg);
                result = drawLine(tab, keyOf(listing.list.at(row)));
            }
        } else if (op == QLatin1String("unline")) {
            const int id = arg.toInt();
            tab.chart->executeCommand(new DeleteExtensionCommand(tab.chart.get(), m_stores.value(id)));
            Reference::Step step;
            step.kind = Reference::Step::DeleteLine;
            step.line = id;
            m_ref.push(tab.symbol, step);
        } else if (op == QLatin1String("drag")) {
            result = dragLine(tab, arg.toInt());
        } else {
            return QStringLiteral("unknown step %1").arg(stepText);
        }
        if (!result.isEmpty())
            return result;
        return check();
    }

    // A step the trader could take now, picked at random.
    QString randomStep(QRandomGenerator &random)
    {
        QStringList tabNames;
        for (const auto &[name, tab] : m_tabs)
            tabNames << name;
        const QString tabName = tabNames.at(random.bounded(tabNames.size()));
        const Tab &tab = *m_tabs.at(tabName);
        const Reference::Listing &listing = m_ref.listings[tab.symbol];
        const auto any = [&](const QStringList &from) { return from.at(random.bounded(from.size())); };
        QVector<int> shownLines;
        for (const auto &[id, line] : m_ref.lines) {
            if (line.symbol == tab.symbol && line.stored)
                shownLines << id;
        }
        for (;;) {
            const int pick = random.bounded(100);
            if (pick < 14)
                return QStringLiteral("add %1 %2").arg(tabName, any(names()));
            if (pick < 22 && !listing.list.isEmpty())
                return QStringLiteral("remove %1 %2")
                    .arg(tabName, wordFor(listing.list, random.bounded(listing.list.size())));
            if (pick < 25 && !listing.list.isEmpty())
                return QStringLiteral("clear %1").arg(tabName);
            if (pick < 28) {
                // Now and then two or three equal copies of one.
                QStringList set;
                for (const QString &name : names()) {
                    if (!random.bounded(2))
                        continue;
                    const int copies = random.bounded(4) ? 1 : 2 + random.bounded(2);
                    for (int copy = 0; copy < copies; ++copy)
                        set.insert(random.bounded(set.size() + 1), name);
                }
                return QStringLiteral("set %1 %2").arg(tabName, set.join(QLatin1Char('+')));
            }
            if (pick < 42)
                return QStringLiteral("undo %1").arg(tabName);
            if (pick < 50)
                return QStringLiteral("redo %1").arg(tabName);
            if (pick < 55)
                return QStringLiteral("reopen %1").arg(tabName);
            if (pick < 61) {
                QStringList others = kSymbols;
                others.removeOne(tab.symbol);
                return QStringLiteral("switch %1 %2").arg(tabName, any(others));
            }
            if (pick < 64 && m_tabs.size() < 3) {
                QString name = QStringLiteral("a");
                while (m_tabs.count(name))
                    name[0] = QChar(name.at(0).unicode() + 1);
                // Mostly a second tab of a listing already shown.
                return QStringLiteral("open %1 %2").arg(name, random.bounded(3) ? tab.symbol : any(kSymbols));
            }
            if (pick < 67 && m_tabs.size() > 1)
                return QStringLiteral("close %1").arg(tabName);
            if (pick < 71)
                return QStringLiteral("default %1").arg(tabName);
            if (pick < 84 && m_nextLine < kLineSlots) {
                QStringList panes;
                for (int row = 0; row < listing.list.size(); ++row) {
                    if (hasOwnPane(nameOf(listing.list.at(row))))
                        panes << wordFor(listing.list, row);
                }
                if (panes.isEmpty() || random.bounded(5) == 0)
                    panes = QStringList{QStringLiteral("price")};
                return QStringLiteral("line %1 %2").arg(tabName, any(panes));
            }
            if (pick < 87 && !shownLines.isEmpty())
                return QStringLiteral("unline %1 %2").arg(tabName).arg(shownLines.at(random.bounded(shownLines.size())));
            if (pick < 95 && !shownLines.isEmpty()) {
                QVector<int> onPanes;
                for (int id : qAsConst(shownLines)) {
                    if (!m_ref.lines[id].indicator.isEmpty())
                        onPanes << id;
                }
                if (!onPanes.isEmpty())
                    return QStringLiteral("drag %1 %2").arg(tabName).arg(onPanes.at(random.bounded(onPanes.size())));
            }
            if (pick >= 97)
                return QStringLiteral("restart");
        }
    }

private:
    static QStringList names()
    {
        QStringList out;
        for (const Kind &kind : kinds())
            out << kind.name;
        return out;
    }

    // ---- the tab's calls

    void openTab(const QString &name, const QString &symbol)
    {
        auto tab = std::make_unique<Tab>();
        tab->name = name;
        tab->symbol = symbol;
        tab->context = std::make_unique<QQmlContext>(m_engine->rootContext());
        tab->menu = std::make_unique<ChartExtensionMenuInfo>(0, 0, false, nullptr, nullptr);
        tab->info = std::make_unique<ChartLineExtensionInfo>();
        tab->editor = std::make_unique<ChartTextExtensionEditor>();
        tab->context->setContextProperty(QStringLiteral("extMenuModel"), tab->menu.get());
        tab->context->setContextProperty(QStringLiteral("trendLineInfoModel"), tab->info.get());
        tab->context->setContextProperty(QStringLiteral("textEditor"), tab->editor.get());
        Tab &made = *tab;
        m_tabs[name] = std::move(tab);
        setUpChart(made);
    }

    // The chart sub-window opened, or opened again after it was closed: the
    // same chart with new companions.
    void setUpChart(Tab &tab)
    {
        if (tab.tools)
            tab.tools->deleteLater();
        if (tab.model) {
            QObject::disconnect(m_controller.get(), nullptr, tab.model, nullptr);
            tab.model->releaseChart();
            tab.model->deleteLater();
        }
        tab.tools = new ChartToolManager();
        tab.tools->setQmlContext(tab.context.get());
        tab.model = new TIDataModel(nullptr);
        if (!tab.chart) {
            tab.chart = std::make_unique<ChartWidget>();
            tab.chart->setSize(QSizeF(800, 900));
            tab.chart->setMarketDataProvider(m_dispatcher);
            tab.chart->setShowExtendedHours(true);
        }
        ChartWidget *chart = tab.chart.get();
        chart->setToolManager(tab.tools);
        tab.model->followController(m_controller.get());
        chart->setListingId(listingOf(tab.symbol), true);
        tab.tools->setChart(chart);
        tab.model->setChart(chart);
        chart->setChartController(m_controller.get());
        tab.model->showSymbolIndicators();
        ChartWidgetTestAccess::deliver(*chart, bars(), 0, MarketDataRequest::NoError);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_ref.show(tab.symbol);
    }

    // The tab switched to another listing.
    void followListing(Tab &tab, const QString &symbol)
    {
        tab.model->clearIndicators();
        tab.symbol = symbol;
        tab.chart->setListingId(listingOf(symbol), false);
        tab.model->showSymbolIndicators();
        if (auto *cursor = dynamic_cast<ChartCursorTool *>(tab.tools->getChartTool(ChartToolManager::CursorTool)))
            cursor->deselectAll();
        ChartWidgetTestAccess::deliver(*tab.chart, bars(), 0, MarketDataRequest::NoError);
        m_ref.show(symbol);
    }

    // The tab closed: its chart item first, then its companions.
    void closeTab(const QString &name)
    {
        auto found = m_tabs.find(name);
        std::unique_ptr<Tab> tab = std::move(found->second);
        m_tabs.erase(found);
        tab->chart.reset();
        delete tab->tools;
        delete tab->model;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program run again over the same save folder, with the same tabs.
    void restart()
    {
        std::vector<std::pair<QString, QString>> open;
        for (const auto &[name, tab] : m_tabs)
            open.emplace_back(name, tab->symbol);
        while (!m_tabs.empty())
            closeTab(m_tabs.begin()->first);
        m_controller->saveAll(false);
        m_controller.reset();
        m_controller = std::make_unique<ChartController>();
        m_ref.restart();
        m_stores.clear();
        for (const QString &symbol : kSymbols) {
            for (const ChartExtensionDataPtr &store : m_controller->getExtensions(symbol))
                m_stores.insert(lineOf(store->get(ChartExtension::M_COLOR).value<QColor>()), store);
        }
        for (const auto &[name, symbol] : open)
            openTab(name, symbol);
    }

    // ---- lines

    QString drawLine(Tab &tab, const QString &indicator)
    {
        ChartWidget *chart = tab.chart.get();
        const int pane = paneNumber(m_ref.listings[tab.symbol].list, indicator);
        if (pane < 0 || !chart->getChartSpace(pane)
            || (pane >= 2 && chart->getChartSpace(pane)->name() != indicator.section(QLatin1Char('@'), 0, 0)))
            return QStringLiteral("no pane for %1 to draw on").arg(indicator);
        const int id = m_nextLine++;
        float xMin = 0;
        float xMax = 0;
        ChartWidgetTestAccess::visibleRange(*chart, xMin, xMax);
        const float lo = std::max(xMin, 0.0f);
        const float hi = std::min(xMax, float(kBars));
        const float width = (hi - lo) / kLineSlots;
        const int first = int(lo + width * (float(id % kLineSlots) + 0.2f));
        const int last = int(lo + width * (float(id % kLineSlots) + 0.8f));
        float bottom = 0;
        float top = 0;
        chart->getChartSpace(pane)->getTransformInfo()->getModelYBounds(bottom, top);
        const std::vector<qint64> &times = chart->timeStream();
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = "ChartLineExtension";
        data->setChartSpaceIndex(pane);
        data->set(ChartExtension::M_COLOR, colorOf(id));
        data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::NotSelected));
        data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
        data->set(ChartLineExtension::M_START_POINT,
                  QVariant::fromValue(Point(times.at(size_t(first)), bottom + 0.35f * (top - bottom))));
        data->set(ChartLineExtension::M_END_POINT,
                  QVariant::fromValue(Point(times.at(size_t(last)), bottom + 0.65f * (top - bottom))));
        chart->executeCommand(new AddExtensionCommand(chart, data));
        m_stores.insert(id, data);
        m_ref.lines[id] = Reference::Line{tab.symbol, indicator, true};
        Reference::Step step;
        step.kind = Reference::Step::Line;
        step.line = id;
        m_ref.push(tab.symbol, step);
        return QString();
    }

    // A drag of the line's middle by a few pixels towards its pane's middle:
    // the line's start moves by that many pixels at its own pane's values per
    // pixel, and stays within that pane's range.
    QString dragLine(Tab &tab, int id)
    {
        ChartWidget *chart = tab.chart.get();
        const ChartExtensionDataPtr data = m_stores.value(id);
        const Reference::Line &line = m_ref.lines[id];
        ChartSpace *pane = chart->getChartSpace(paneNumber(m_ref.listings[tab.symbol].list, line.indicator));
        auto *object = qobject_cast<ChartExtension *>(chart->getExtension(data));
        if (!pane || !object || object->getOwner() != pane)
            return QStringLiteral("line %1 is not on the pane of %2 to drag").arg(id).arg(line.indicator);
        const TransformInfo *t = pane->getTransformInfo();
        const auto pixel = [&](const Point &p) {
            return QPointF(t->offsetX + t->scaleX * chart->getTimeline()->timeToModel(p.first),
                           t->offsetY + t->scaleY * p.second);
        };
        const Point start = data->get(ChartLineExtension::M_START_POINT).value<Point>();
        const QPointF middle =
            QPointF(std::round(((pixel(start) + pixel(data->get(ChartLineExtension::M_END_POINT).value<Point>())) / 2).x()),
                    std::round(((pixel(start) + pixel(data->get(ChartLineExtension::M_END_POINT).value<Point>())) / 2).y()));
        const int dy = middle.y() < pane->boundingRect().center().y() ? 6 : -6;
        const QPointF to = middle + QPointF(0, dy);
        sendMouse(chart, QEvent::MouseButtonPress, middle);
        sendMouse(chart, QEvent::MouseMove, middle + QPointF(0, dy / 2));
        sendMouse(chart, QEvent::MouseMove, to);
        sendMouse(chart, QEvent::MouseButtonRelease, to);
        const float after = data->get(ChartLineExtension::M_START_POINT).value<Point>().second;
        const float expected = start.second + float(dy) * t->invScaleY;
        float bottom = 0;
        float top = 0;
        t->getModelYBounds(bottom, top);
        Reference::Step step;
        step.kind = Reference::Step::Drag;
        step.line = id;
        m_ref.push(tab.symbol, step);
        if (std::abs(after - expected) > 1.5f * std::abs(t->invScaleY) || after < bottom || after > top)
            return QStringLiteral("line %1 on %2: a drag of %3 px moved its start from %4 to %5, not to %6 (pane %7..%8)")
                .arg(id)
                .arg(line.indicator)
                .arg(dy)
                .arg(start.second)
                .arg(after)
                .arg(expected)
                .arg(bottom)
                .arg(top);
        return QString();
    }

    // ---- the checks

    QString check()
    {
        for (const auto &[name, tabPtr] : m_tabs) {
            const Tab &tab = *tabPtr;
            const Reference::Listing &listing = m_ref.listings[tab.symbol];
            QStringList rows;
            for (const TIDataStoragePtr &record : tab.model->getAllIndicators())
                rows << itemOf(*record);
            if (rows != looksOf(listing.list))
                return QStringLiteral("tab %1 on %2 lists %3, not %4")
                    .arg(name, tab.symbol, rows.join(QLatin1Char(' ')), listing.list.join(QLatin1Char(' ')));
            QStringList panes;
            for (int i = 2; tab.chart->getChartSpace(i); ++i)
                panes << tab.chart->getChartSpace(i)->name();
            if (panes != ownPanes(listing.list))
                return QStringLiteral("tab %1 on %2 has the panes %3, not %4")
                    .arg(name, tab.symbol, panes.join(QLatin1Char(' ')), ownPanes(listing.list).join(QLatin1Char(' ')));
            for (const auto &[id, line] : m_ref.lines) {
                if (line.symbol != tab.symbol)
                    continue;
                const ChartExtensionDataPtr data = m_stores.value(id);
                auto *object = qobject_cast<ChartExtension *>(tab.chart->getExtension(data));
                if (!line.stored) {
                    if (object)
                        return QStringLiteral("tab %1 shows line %2, whose indicator %3 is gone")
                            .arg(name)
                            .arg(id)
                            .arg(line.indicator);
                    continue;
                }
                ChartSpace *pane = tab.chart->getChartSpace(paneNumber(listing.list, line.indicator));
                if (!object || object->getOwner() != pane) {
                    int shownOn = -1;
                    for (int i = 0; object && tab.chart->getChartSpace(i); ++i) {
                        if (tab.chart->getChartSpace(i) == object->getOwner())
                            shownOn = i;
                    }
                    return QStringLiteral("tab %1 shows line %2 of %3 %4")
                        .arg(name)
                        .arg(id)
                        .arg(line.indicator.isEmpty() ? QStringLiteral("the price") : line.indicator)
                        .arg(object ? QStringLiteral("on pane %1 (%2)")
                                          .arg(shownOn)
                                          .arg(shownOn >= 0 ? tab.chart->getChartSpace(shownOn)->name() : QString())
                                    : QStringLiteral("nowhere"));
                }
            }
        }
        // The store and the file, of every listing.
        for (const QString &symbol : kSymbols) {
            QMap<int, int> expected;
            for (const auto &[id, line] : m_ref.lines) {
                if (line.symbol == symbol && line.stored)
                    expected.insert(id, paneNumber(m_ref.listings[symbol].list, line.indicator));
            }
            QMap<int, int> stored;
            for (const ChartExtensionDataPtr &store : m_controller->getExtensions(symbol))
                stored.insert(lineOf(store->get(ChartExtension::M_COLOR).value<QColor>()), store->getChartSpaceIndex());
            if (stored != expected)
                return QStringLiteral("%1 stores the lines %2, not %3").arg(symbol, describe(stored), describe(expected));
        }
        return checkFile(m_controller->fileTextForTest());
    }

    static QString describe(const QMap<int, int> &panes)
    {
        QStringList out;
        for (auto it = panes.constBegin(); it != panes.constEnd(); ++it)
            out << QStringLiteral("%1 on %2").arg(it.key()).arg(it.value());
        return QLatin1Char('{') + out.join(QStringLiteral(", ")) + QLatin1Char('}');
    }

    // The charts file's text read back (as the next save writes it; a
    // restart reads the file itself): each listing's own indicators (none
    // when it follows the default set) and each line on its indicator's pane
    // number.
    QString checkFile(const QByteArray &text)
    {
        QMap<QString, QPair<QStringList, QMap<int, int>>> read;
        QXmlStreamReader reader(text);
        QString symbol;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("chart")) {
                symbol = reader.attributes().value(QStringLiteral("symbol")).toString();
            } else if (reader.name() == QLatin1String("indicator")) {
                const QXmlStreamAttributes a = reader.attributes();
                read[symbol].first << a.value(QStringLiteral("name")).toString() + QLatin1Char('|')
                                          + a.value(QStringLiteral("color")).toString()
                                          + (a.value(QStringLiteral("displayTag")) == QLatin1String("1")
                                                 ? QStringLiteral("/tag")
                                                 : QString());
            } else if (reader.name() == QLatin1String("extension")) {
                const int pane = reader.attributes().value(QStringLiteral("spaceIndex")).toInt();
                int id = -1;
                while (reader.readNextStartElement()) {
                    if (reader.attributes().value(QStringLiteral("name")) == ChartExtension::M_COLOR)
                        id = lineOf(QColor(reader.attributes().value(QStringLiteral("value")).toString()));
                    reader.skipCurrentElement();
                }
                read[symbol].second.insert(id, pane);
            }
        }
        if (reader.hasError())
            return QStringLiteral("the charts file does not read: %1").arg(reader.errorString());
        for (const QString &s : kSymbols) {
            const Reference::Listing &listing = m_ref.listings[s];
            const QStringList indicators = listing.following ? QStringList() : looksOf(listing.list);
            QMap<int, int> lines;
            for (const auto &[id, line] : m_ref.lines) {
                if (line.symbol == s && line.stored)
                    lines.insert(id, paneNumber(listing.list, line.indicator));
            }
            if (read.value(s).first != indicators)
                return QStringLiteral("the charts file holds the indicators %1 of %2, not %3")
                    .arg(read.value(s).first.join(QLatin1Char(' ')), s, indicators.join(QLatin1Char(' ')));
            if (read.value(s).second != lines)
                return QStringLiteral("the charts file holds the lines %1 of %2, not %3")
                    .arg(describe(read.value(s).second), s, describe(lines));
        }
        return QString();
    }

    QQmlEngine *m_engine;
    Dispatcher *m_dispatcher;
    std::unique_ptr<ChartController> m_controller;
    std::map<QString, std::unique_ptr<Tab>> m_tabs;
    Reference m_ref;
    QHash<int, ChartExtensionDataPtr> m_stores; // each line's store, by its number
    int m_nextLine = 0;
};

} // namespace

class TestIndicatorDrawings : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    Dispatcher m_dispatcher;

    // The steps in turn, each checked; the first difference fails.
    QString runSequence(const QStringList &steps, QStringList *trail = nullptr)
    {
        messages().clear();
        Session session(&m_engine, &m_dispatcher);
        for (const QString &step : steps) {
            if (trail)
                *trail << step;
            const QString failure = session.run(step);
            if (!failure.isEmpty())
                return QStringLiteral("after \"%1\": %2").arg(step, failure);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        Profile::instance()->setEmail(kEmail);
        qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        ChartExtension::registerMetaTypes();
        ObjectFactory::registerAllClasses();
        Utilities::checkSaveLocation();
        Settings settings(Utilities::getMainSettingsFilePath());
        // The bars as delivered, without empty candles between them.
        settings.setValue(chartShowEmptyCandles, false);
        settings.setValue(chartDefaultTool, 0);
        qInstallMessageHandler(keepMessage);
    }

    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    // Sequences the random runs found, and the ones that showed a line on
    // another indicator's pane, its values written in that pane's scale, or
    // drawings lost for good.
    void fixedSequences_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("undone and redone indicator renumbers its neighbours' lines")
            << "open a AAA; add a RSI; add a MACD; line a MACD; add a MM; remove a MACD; undo a; undo a; redo a; "
               "drag a 0; restart; drag a 0";
        QTest::newRow("cleared, reopened and undone")
            << "open a AAA; add a RSI; add a MACD; line a RSI; line a MACD; clear a; reopen a; undo a; restart";
        QTest::newRow("undone after the removing tab closed")
            << "open a AAA; open b AAA; add a RSI; line a RSI; remove a RSI; close a; undo b; restart";
        QTest::newRow("new default set for a listing on no chart")
            << "open a AAA; add a RSI; add a MACD; line a RSI; line a MACD; default a; switch a BBB; remove a RSI; "
               "default a; switch a AAA; drag a 1; undo a; undo a; drag a 0";
        QTest::newRow("new default set for a listing on no chart, after a restart")
            << "open a AAA; add a RSI; add a MACD; line a RSI; line a MACD; default a; switch a BBB; restart; "
               "remove a RSI; default a; switch a AAA; drag a 1; restart";
        QTest::newRow("undone removal of an indicator the default set brought back")
            << "open a AAA; add a RSI; default a; line a RSI; remove a RSI; reopen a; undo a; restart";
        QTest::newRow("undone removal after switching away and back")
            << "open a AAA; add a RSI; default a; line a RSI; remove a RSI; switch a BBB; switch a AAA; undo a; "
               "redo a; undo a; restart";
        QTest::newRow("dragged, renumbered, drag undone")
            << "open a AAA; add a RSI; add a MACD; line a MACD; drag a 0; remove a RSI; undo a; undo a; drag a 0";
        QTest::newRow("deleted line undone after its pane moved")
            << "open a AAA; add a RSI; add a MACD; line a MACD; unline a 0; remove a RSI; undo a; undo a; drag a 0";
        // Two or three equal copies of one indicator in a list are as many
        // indicators: an undo brings back the one that went, beside the
        // others, and a redo takes that one again.
        QTest::newRow("second of two equal indicators removed, undone, redone, undone")
            << "open a AAA; set a RSI+RSI; line a RSI; line a RSI.2; remove a RSI.2; undo a; redo a; undo a; restart";
        QTest::newRow("second of two equal indicators read from the charts file removed, undone, redone")
            << "open a AAA; set a RSI+RSI; line a RSI; line a RSI.2; restart; remove a RSI.2; undo a; redo a; undo a";
        QTest::newRow("first of two equal indicators removed beside another and undone")
            << "open a AAA; set a MVA+MVA; add a RSI; remove a MVA; undo a; redo a; undo a";
        QTest::newRow("three equal indicators removed and brought back in turn")
            << "open a AAA; set a MACD+MACD+MACD; line a MACD; line a MACD.2; line a MACD.3; remove a MACD.2; "
               "remove a MACD; undo a; redo a; undo a; undo a; restart; remove a MACD.3; undo a; drag a 2";
        QTest::newRow("two equal indicators as the default set, cleared, reopened and undone")
            << "open a AAA; set a RSI+RSI; line a RSI.2; default a; clear a; reopen a; undo a; redo a; undo a; "
               "drag a 0; restart";
        QTest::newRow("line on the second of two equal default indicators deleted, reopened and undone")
            << "open a AAA; set a RSI+RSI; default a; line a RSI.2; unline a 0; reopen a; undo a; drag a 0";
    }

    void fixedSequences()
    {
        QFETCH(QString, steps);
        QStringList list;
        for (const QString &step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            list << step.trimmed();
        const QString failure = runSequence(list);
        if (!failure.isEmpty())
            QFAIL(qPrintable(failure + QStringLiteral("\nlast messages:\n") + messages().join(QLatin1Char('\n'))));
    }

    void randomSequences()
    {
        const int count = qEnvironmentVariableIsSet("QUORVANE_INDICATOR_SEQUENCES")
                              ? qEnvironmentVariableIntValue("QUORVANE_INDICATOR_SEQUENCES")
                              : 2000;
        const quint32 firstSeed = qEnvironmentVariableIsSet("QUORVANE_INDICATOR_SEED")
                                      ? quint32(qEnvironmentVariableIntValue("QUORVANE_INDICATOR_SEED"))
                                      : 1;
        const int length = 24;
        for (int n = 0; n < count; ++n) {
            const quint32 seed = firstSeed + quint32(n);
            QRandomGenerator random(seed);
            messages().clear();
            Session session(&m_engine, &m_dispatcher);
            QStringList trail;
            const QString open = QStringLiteral("open a %1").arg(kSymbols.at(random.bounded(2)));
            trail << open;
            QString failure = session.run(open);
            for (int i = 0; failure.isEmpty() && i < length; ++i) {
                const QString step = session.randomStep(random);
                trail << step;
                failure = session.run(step);
            }
            if (!failure.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1: %2\nsteps: %3\nlast messages:\n%4")
                                     .arg(seed)
                                     .arg(failure, trail.join(QStringLiteral("; ")),
                                          messages().join(QLatin1Char('\n')))));
        }
    }
};

QTEST_MAIN(TestIndicatorDrawings)
#include "tst_indicatordrawings.moc"
