/*
 * Checks that a TIPerFieldData merges the claims of its attached TIFieldSubscription objects into
 * one coverage and signals only when that merged coverage changes. Subscriptions announce their
 * own edits, the field recomputes what is wanted, and a Recorder logs the resulting signals for
 * the tests to compare. A claim is either a set of listings or all listings, the latter shown as a
 * true flag with an empty set. Subscriptions detach by being destroyed, so several tests keep them
 * on the heap to choose that moment.
 */
#include <QtTest>

#include <memory>

#include <smalistingfield.h>
#include <tifieldsubscription.h>
#include <tiperfielddata.h>

namespace {

using Ids = QSet<ListingId>;

// Member order matches the arguments of listingSetChanged, because Recorder fills this by position
// with a braced list.
struct Coverage
{
    bool prevAll;
    Ids prev;
    bool all;
    Ids now;
};

// Records every coverage change together with what contains() answered
// while the signal was being delivered.
class Recorder : public QObject
{
public:
    // Create it after the field and before the subscriptions. Locals die in reverse order, so
    // signals raised by dying subscriptions then still find a live recorder and field.
    explicit Recorder(TIPerFieldData *field) : m_field(field)
    {
        connect(field, &TIPerFieldData::listingSetChanged, this,
                [this](bool prevAll, Ids prev, bool all, Ids now) {
                    changes.append({prevAll, prev, all, now});
                    // The id 3 equals Z below, so only tests that use Z learn anything from this
                    // list.
                    containsDuring.append(m_field->contains(ListingId(3)));
                    order << QStringLiteral("coverage");
                });
        // Both handlers append to the same list, which is what makes the relative order of the two
        // signals testable.
        connect(field, &TIPerFieldData::noSubscriptionsLeft, this, [this] { order << QStringLiteral("empty"); });
    }
    QVector<Coverage> changes;
    QVector<bool> containsDuring;
    QStringList order;

private:
    TIPerFieldData *m_field;
};

// The field takes ownership of the description. Its id, 170, is the one the tests give to each
// subscription they attach.
std::unique_ptr<TIPerFieldData> makeField()
{
    auto description = std::make_unique<SMAListingField>();
    description->interval = TIListingField::OneMinute;
    description->period = 14;
    return std::make_unique<TIPerFieldData>(std::move(description), 170);
}

const ListingId X(1), Y(2), Z(3), W(4);

} // namespace

class TestTIPerFieldData : public QObject
{
    Q_OBJECT

private slots:
    void keepsDescriptionAndId();
    void subscriptionListOperations();
    void coverageGrowsOnlyOnChange();
    void allListingsAndBack();
    void removeStillWanted();
    void lastSubscriptionDestroyed();
    void emptySubscriptionCoversNothing();
    void allListingsContainsAnyListing();
    void containsSeesNewCoverageDuringSignal();
};

void TestTIPerFieldData::keepsDescriptionAndId()
{
    auto field = makeField();
    QCOMPARE(field->fieldId(), 170);
    QCOMPARE(field->tiField().type(), TIListingFieldType::SMA);
    // QCOMPARE returns from the test on failure, so this cast is reached only once the type is
    // known to be SMA.
    QCOMPARE(static_cast<const SMAListingField &>(field->tiField()).period, 14);
    QVERIFY(!field->contains(X));
}

void TestTIPerFieldData::subscriptionListOperations()
{
    TIFieldSubscription subscription(171, {X});
    QCOMPARE(subscription.fieldId(), 171);
    QVERIFY(!subscription.allListings());
    QSignalSpy spy(&subscription, &TIFieldSubscription::listingIdSetChanged);

    subscription.addListing(X);
    QCOMPARE(spy.count(), 0);
    subscription.addListing(Y);
    QCOMPARE(spy.count(), 1);
    subscription.addListingSet({X, Y});
    QCOMPARE(spy.count(), 1);
    // Y is already held and Z is new: a partly new set still gives a single signal.
    subscription.addListingSet({Y, Z});
    QCOMPARE(spy.count(), 2);
    subscription.removeListing(W);
    QCOMPARE(spy.count(), 2);
    subscription.removeListing(X);
    QCOMPARE(spy.count(), 3);
    // The claim went {X}, {X, Y}, {X, Y, Z}, {Y, Z}: three real changes, three signals.
    QCOMPARE(subscription.listingSet(), (Ids{Y, Z}));

    // Leaving out the set means all listings, unlike passing an empty set, which claims none.
    TIFieldSubscription all(172);
    QVERIFY(all.allListings());
    QVERIFY(all.listingSet().isEmpty());
    QSignalSpy allSpy(&all, &TIFieldSubscription::listingIdSetChanged);
    all.addListing(X);
    QCOMPARE(allSpy.count(), 1);
    QVERIFY(all.allListings());
}

void TestTIPerFieldData::coverageGrowsOnlyOnChange()
{
    auto field = makeField();
    Recorder recorder(field.get());
    TIFieldSubscription first(170, {X, Y});
    field->addSubscription(&first);
    QCOMPARE(recorder.changes.size(), 1);

    TIFieldSubscription second(170, {Y, Z});
    field->addSubscription(&second);
    QCOMPARE(recorder.changes.size(), 2);
    const Coverage c = recorder.changes.last();
    QCOMPARE(c.prevAll, false);
    QCOMPARE(c.prev, (Ids{X, Y}));
    QCOMPARE(c.all, false);
    QCOMPARE(c.now, (Ids{X, Y, Z}));

    // X is already covered by the first subscription, so attaching this one leaves the union and
    // the count alone.
    TIFieldSubscription third(170, {X});
    field->addSubscription(&third);
    QCOMPARE(recorder.changes.size(), 2);

    // A listing already in the claim changes nothing anywhere.
    first.addListing(X);
    QCOMPARE(recorder.changes.size(), 2);
    first.addListing(W);
    QCOMPARE(recorder.changes.size(), 3);
    QCOMPARE(recorder.changes.last().now, (Ids{X, Y, Z, W}));
}

void TestTIPerFieldData::allListingsAndBack()
{
    auto field = makeField();
    Recorder recorder(field.get());
    TIFieldSubscription first(170, {X, Y});
    TIFieldSubscription second(170, {Y, Z});
    field->addSubscription(&first);
    field->addSubscription(&second);
    // Drops the changes from the two setup attachments so the indexes below start at the
    // all-listings step.
    recorder.changes.clear();

    auto all = std::make_unique<TIFieldSubscription>(170);
    field->addSubscription(all.get());
    QCOMPARE(recorder.changes.size(), 1);
    QCOMPARE(recorder.changes[0].prevAll, false);
    QCOMPARE(recorder.changes[0].prev, (Ids{X, Y, Z}));
    QCOMPARE(recorder.changes[0].all, true);
    QVERIFY(recorder.changes[0].now.isEmpty());

    // Growing a listing claim under an all-listings one changes no coverage.
    first.addListing(W);
    QCOMPARE(recorder.changes.size(), 1);
    // Restores {X, Y} so the fallback below is {X, Y, Z} without W. The count of 2 after the reset
    // also shows that this removal was silent.
    first.removeListing(W);

    // Destruction alone ends the claim, and coverage falls back to the union of the two remaining
    // sets.
    all.reset();
    QCOMPARE(recorder.changes.size(), 2);
    QCOMPARE(recorder.changes[1].prevAll, true);
    QVERIFY(recorder.changes[1].prev.isEmpty());
    QCOMPARE(recorder.changes[1].all, false);
    QCOMPARE(recorder.changes[1].now, (Ids{X, Y, Z}));
    QVERIFY(!recorder.order.contains(QStringLiteral("empty")));
}

void TestTIPerFieldData::removeStillWanted()
{
    auto field = makeField();
    Recorder recorder(field.get());
    TIFieldSubscription first(170, {X, Y});
    TIFieldSubscription second(170, {Y});
    field->addSubscription(&first);
    field->addSubscription(&second);
    QSignalSpy ownSpy(&first, &TIFieldSubscription::listingIdSetChanged);
    recorder.changes.clear();

    // The second subscription still wants Y, so the first one signals its own change while the
    // field stays silent.
    first.removeListing(Y);
    QCOMPARE(ownSpy.count(), 1);
    QCOMPARE(recorder.changes.size(), 0);
    QVERIFY(field->contains(Y));

    first.removeListing(X);
    QCOMPARE(recorder.changes.size(), 1);
    QCOMPARE(recorder.changes[0].now, (Ids{Y}));
    QVERIFY(!field->contains(X));
}

void TestTIPerFieldData::lastSubscriptionDestroyed()
{
    auto field = makeField();
    Recorder recorder(field.get());
    // The set type is spelled out because make_unique cannot deduce a bare braced list.
    auto only = std::make_unique<TIFieldSubscription>(170, Ids{X});
    field->addSubscription(only.get());
    recorder.changes.clear();
    recorder.order.clear();

    QSignalSpy emptySpy(field.get(), &TIPerFieldData::noSubscriptionsLeft);
    only.reset();
    // The coverage change must arrive before the notice that no subscriptions are left.
    QCOMPARE(recorder.order, (QStringList{QStringLiteral("coverage"), QStringLiteral("empty")}));
    QCOMPARE(recorder.changes[0].prev, (Ids{X}));
    QVERIFY(recorder.changes[0].now.isEmpty());
    QVERIFY(!recorder.changes[0].all);
    QCOMPARE(emptySpy.count(), 1);
}

void TestTIPerFieldData::emptySubscriptionCoversNothing()
{
    auto field = makeField();
    Recorder recorder(field.get());
    auto empty = std::make_unique<TIFieldSubscription>(170, Ids{});
    field->addSubscription(empty.get());
    QCOMPARE(recorder.changes.size(), 0);
    QVERIFY(!field->contains(X));

    empty->addListing(X);
    QCOMPARE(recorder.changes.size(), 1);
    QVERIFY(field->contains(X));

    // Destroying it with nothing covered any more reports only the end.
    empty->removeListing(X);
    // Adding and removing X each logged a coverage entry, which would otherwise precede the one
    // expected here.
    recorder.order.clear();
    empty.reset();
    QCOMPARE(recorder.order, QStringList{QStringLiteral("empty")});
}

void TestTIPerFieldData::allListingsContainsAnyListing()
{
    auto field = makeField();
    TIFieldSubscription all(170);
    field->addSubscription(&all);
    QVERIFY(field->contains(X));
    QVERIFY(field->contains(ListingId(987654)));
    QVERIFY(field->coversAllListings());
    // An empty set is ambiguous by itself: callers must check coversAllListings() before reading
    // it as no coverage.
    QVERIFY(field->coveredListings().isEmpty());
}

void TestTIPerFieldData::containsSeesNewCoverageDuringSignal()
{
    auto field = makeField();
    Recorder recorder(field.get());
    auto sub = std::make_unique<TIFieldSubscription>(170, Ids{X, Z});
    field->addSubscription(sub.get());
    sub->removeListing(Z);
    // Attaching {X, Z} signals with Z already covered, and removing Z signals with it already
    // gone. The field therefore has to update its state before emitting.
    QCOMPARE(recorder.containsDuring, (QVector<bool>{true, false}));
}

QTEST_GUILESS_MAIN(TestTIPerFieldData)
#include "tst_tiperfielddata.moc"
