// Qt's value types, read and written through their out-of-line members
// (shim.h).
//
// A QString, QByteArray, QVariant, QDateTime or QList (a QStringList among
// them) is most often written through a member that lives in Qt Core: the
// copy assignment, append, replace, clear, a conversion in place, the
// growth of a list's storage. Qt is not instrumented, so the sanitizer sees
// none of these writes, nor the reads of the source they copy from: a
// member assigned on one thread while another reads it was never reported.
// Most reads of a QVariant or a QDateTime go through Qt Core as well, and
// many of a string's (compare, toInt, arg, split ...).
//
// So the program defines the members our code calls, each as Qt declares
// it: the definition tells the sanitizer that the object is written (a
// member that changes it) or read (a const one, or a function that only
// looks at it), and that every QString, QByteArray, QVariant, QDateTime or
// list it is given is read, then calls Qt's own. The list is what our code
// imports from Qt Core (nm --undefined-only over the objects of a
// ThreadSanitizer build; tests/tsan/uncovered names any member our code
// calls that is missing here); a member that makes an object from nothing
// (the static number() and from...() functions) has nothing to tell. What Qt
// does to the characters and elements (its copies and moves through the C
// library) the sanitizer sees already.
//
// The definitions are no code of ours to the bookkeeping (no function entry
// of their own): called from Qt's code that is left out (Qt's bookkeeping, a
// thread of Qt's own), what they tell is left out with it. Each puts a frame
// of its caller on the sanitizer's stack, so that a report names the line
// of ours that called it.

#include "shim.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QRectF>
#include <QRegExp>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Both attributes matter. Without no_sanitize_thread the helper's own loads would be instrumented
// and reported beside the ranges it tells of on purpose. With always_inline it has no frame and no
// function entry, so the range is told from inside the definition that uses it, below the caller's
// frame put there. The definitions carry no_sanitize_thread too, so helper and user agree on
// instrumentation when one is folded into the other.
#define QV_NOTE __attribute__((no_sanitize_thread, always_inline)) inline

// The types whose objects the definitions tell of.
template <typename T>
struct Noted : std::false_type
{
};
// The match is on the exact type. Anything without a specialization (int, QChar, QLatin1String,
// Qt::CaseSensitivity) stays false and is passed over as a read. A const-qualified type is not
// matched either, which noteWrite() relies on. What is told of is the QString object itself, a
// single pointer in Qt 5, not the characters behind it.
template <>
struct Noted<QString> : std::true_type
{
};
// As with a string, the object is one pointer to shared data. An append that reallocates changes
// that pointer, and this is the change the range stands for.
template <>
struct Noted<QByteArray> : std::true_type
{
};
// A QVariant keeps small values such as an int or a double within the object, next to its type and
// flags. The range therefore covers the value itself for those, and the pointer to it for larger
// ones.
template <>
struct Noted<QVariant> : std::true_type
{
};
// On a 64-bit platform Qt 5 can pack a short date and time into the object's own eight bytes
// instead of pointing to shared data. Reading the object is then reading the value, with no
// allocation involved that the sanitizer could watch.
template <>
struct Noted<QDateTime> : std::true_type
{
};
// QStringList is a class derived from QList<QString> in Qt 5, and a partial specialization does
// not match a derived class. Without this entry the one for QList<T> would not cover it: reads of
// a string list would go untold, and the sort helper, which writes one, would not compile.
template <>
struct Noted<QStringList> : std::true_type
{
};
// In the storage members the object pointer is a QListData, not a QList<T>, because the element
// type is unknown there. The storage lies at the start of the list and is as large as it, so a
// range told here and one told for the list cover the same bytes and can meet in a report.
template <>
struct Noted<QListData> : std::true_type
{
};
// This covers a list of any element type, such as the QVariantList a QVariant is made from. The
// elements are not told of, just the list object that points to them.
template <typename T>
struct Noted<QList<T>> : std::true_type
{
};
// A map comes in as something given: the QVariantMap that a QVariant is constructed from. Its
// range is the map object, not the nodes of its tree.
template <typename Key, typename T>
struct Noted<QMap<Key, T>> : std::true_type
{
};

// Takes what is passed by value or by reference. A pointer to const prefers the overload below,
// but a pointer to non-const is an exact match here, with T the pointer type itself, and so tells
// nothing. That is the way of the bool *ok in toInt() and the int *i in detach_grow(). An object
// to be read must therefore arrive as a reference or as a pointer to const.
template <typename T>
QV_NOTE void noteRead(const T &value)
{
    // Decided while compiling: for a type that is not noted the body is dropped, so an int or a
    // QChar costs nothing. __builtin_addressof takes the real address even if a type overloads
    // operator&. The const_cast is there for the interface, which takes a plain void *; nothing is
    // written. For a QString the range is 8 bytes on a 64-bit platform, for a QVariant 16.
    if constexpr (Noted<T>::value)
        __tsan_read_range(const_cast<T *>(__builtin_addressof(value)), sizeof value);
}

// Takes the object of a const member, since its this is a pointer to const, and the list that
// QStringList_join() and its like get as a pointer. For these arguments it is more specialized
// than the overload by reference, so overload resolution picks it and what is told is the object
// pointed to, not the pointer.
template <typename T>
QV_NOTE void noteRead(const T *value)
{
    // Pointers to other things arrive here as well, such as the const char * given to
    // QByteArray::append() or the const QChar * separator of a join. Neither char nor QChar is
    // noted, so nothing is told about the characters behind them.
    if constexpr (Noted<T>::value) {
        // A null pointer refers to no object, so there is no range to tell. This happens with a
        // default-constructed QStringRef, whose string pointer is null.
        if (value)
            __tsan_read_range(const_cast<T *>(value), sizeof *value);
    }
}

// A part of a string is read through the string it refers to.
static_assert(sizeof(QStringRef) == sizeof(void *) + 2 * sizeof(int), "QStringRef is not Qt 5.15's");

// Being no template, this overload wins over the general one, which would find QStringRef not
// noted and tell nothing. It has to be declared ahead of writes() and reads(): a later one would
// not be found when they are instantiated, as argument-dependent lookup for a Qt type does not
// look into the unnamed namespace. For text.append(name.midRef(2, 3)) the sanitizer hears of a
// write to text and a read of all of name's object.
QV_NOTE void noteRead(const QStringRef &part)
{
    // The pointer to const is needed for the call below: declared as QString *, it would go to the
    // overload by reference and nothing would be told.
    const QString *string = nullptr;
    // Copies the first pointer-sized bytes of the reference, which in Qt 5.15 are its pointer to
    // the string, followed by a position and a size. The assertion above compares the total, 8 + 2
    // * 4 = 16 bytes on a 64-bit platform; that the pointer comes first is what this line relies
    // on besides.
    std::memcpy(&string, &part, sizeof string);
    // Goes to the overload for pointers, so a reference to no string is passed over and otherwise
    // the whole string object counts as read, whatever part is referred to.
    noteRead(string);
}

// Tells of one write over the whole object, whichever of its fields Qt goes on to change. Unlike
// noteRead() it has no test for null: the pointer has to name a real object, as this, the list to
// sort or the object under construction does.
template <typename T>
QV_NOTE void noteWrite(T *object)
{
    // An unknown type is ignored when read but refused when written, so that a definition cannot
    // claim a write and tell nothing. It also catches writes used on a const member: the pointer's
    // T is then const QString, for example, which has no specialization, and the build stops. For
    // a new type, add its Noted entry first.
    static_assert(Noted<T>::value, "a written object of a type the shim does not tell of");
    __tsan_write_range(object, sizeof *object);
}

// Serves objects that come by reference, such as the QString & of the in-place helpers
// toLower_helper() and trimmed_helper(). A pointer goes to the overload above, which is the more
// specialized of the two.
template <typename T>
QV_NOTE void noteWrite(T &object)
{
    // The address is a temporary, which cannot bind to a non-const reference, so this call reaches
    // the overload for pointers and does not come back here. The check of the type is made there
    // once for both.
    noteWrite(__builtin_addressof(object));
}

// The object is written; what it is given is read.
template <typename Object, typename... Given>
QV_NOTE void writes(Object &&object, const Given &...given)
{
    // The object's parameter is a forwarding reference, so it takes both the temporary this and a
    // named reference. For s.replace(before, after, cs) this tells of a write to s, then reads of
    // before and after from left to right, and nothing for cs. With nothing given, as in clear(),
    // the fold is empty and the write stands alone. A string appended to itself is told as written
    // and read on one thread, which is no race.
    noteWrite(object);
    (noteRead(given), ...);
}

// The object, and what it is given, are read.
template <typename... Given>
QV_NOTE void reads(const Given &...given)
{
    (noteRead(given), ...);
}

} // namespace

// Qt's function type for a definition: the types of the parameters, as
// declared, each after a comma.
#define QV_COUNT(...) QV_COUNT_(_ __VA_OPT__(, ) __VA_ARGS__, 5, 4, 3, 2, 1, 0)
// Returns its seventh argument. The names given push the numbers to the right: for (i, len) the
// slots hold _, i, len, 5, 4, 3, so n is 2. With no names they hold _, 5, 4, 3, 2, 1, so n is 0;
// the comma left out by __VA_OPT__ keeps an empty list from counting as one. Five names is the
// limit, as a sixth would itself land in n.
#define QV_COUNT_(_, a, b, c, d, e, n, ...) n
// Puts the count in front of the names. The ## drops the comma before an empty list, so a member
// without parameters passes on the count alone.
#define QV_TYPES(...) QV_TYPES_N(QV_COUNT(__VA_ARGS__), ##__VA_ARGS__)
// This extra step lets the count become a number before it is pasted. An operand of ## is not
// expanded first, so pasting straight away would give the name QV_TYPES_QV_COUNT in place of
// QV_TYPES_2.
#define QV_TYPES_N(n, ...) QV_TYPES_NN(n, ##__VA_ARGS__)
// Picks the macro for the number. For insert(int i, QLatin1String s) the names i, s become
// QV_TYPES_2(i, s), and that becomes the list: comma, decltype(i), comma, decltype(s).
#define QV_TYPES_NN(n, ...) QV_TYPES_##n(__VA_ARGS__)
// Expands to nothing, not even a comma, so the function type of toHex() has the object pointer as
// its one parameter.
#define QV_TYPES_0()
// The leading comma follows the type of the object, which stands before the list. decltype of a
// bare name gives the type as declared, so a const QString & stays a reference and Qt gets the
// caller's own object, not a copy. Putting the name in parentheses would change that: a parameter
// passed by value would become a reference, and the call would no longer match Qt's function.
#define QV_TYPES_1(a) , decltype(a)
// A const on a parameter passed by value does no harm: in QVariant::convert(const int t, void
// *ptr) the first type is const int, and a function type drops that const, which leaves the int of
// Qt's symbol.
#define QV_TYPES_2(a, b) , decltype(a), decltype(b)
// For QString::replace(before, after, cs) with two strings this gives const QString &, const
// QString & and Qt::CaseSensitivity, in the order declared. The names passed to the macro must
// keep that order, since the same list also makes the call.
#define QV_TYPES_3(a, b, c) , decltype(a), decltype(b), decltype(c)
// The object is not counted among these. In QV_FUNCTION the first parameter stands apart in the
// same way, so a function there can have one more parameter than the number says.
#define QV_TYPES_4(a, b, c, d) , decltype(a), decltype(b), decltype(c), decltype(d)
// QString::arg() for a double uses all five. A longer parameter list needs one more macro here,
// and one more number and slot in both counting macros.
#define QV_TYPES_5(a, b, c, d, e) , decltype(a), decltype(b), decltype(c), decltype(d), decltype(e)

// A member: what it does to its object and what it is given (writes or
// reads), its return type, its definition as Qt declares it, Qt's symbol,
// and its parameters' names.
#define QV_MEMBER(note, Return, definition, symbol, ...)                                                              \
    __attribute__((no_sanitize_thread)) Return definition                                                              \
    {                                                                                                                  \
        const TsanShim::CallerFrame frame(__builtin_return_address(0));                                               \
        static const auto qt = TsanShim::qtDefinition<Return (*)(decltype(this) QV_TYPES(__VA_ARGS__))>(symbol);      \
        note(this, ##__VA_ARGS__);                                                                                     \
        return qt(this, ##__VA_ARGS__);                                                                                \
    }

// A static member or a function: the same, its object the first parameter.
#define QV_FUNCTION(note, Return, definition, symbol, first, ...)                                                     \
    __attribute__((no_sanitize_thread)) Return definition                                                              \
    {                                                                                                                  \
        const TsanShim::CallerFrame frame(__builtin_return_address(0));                                               \
        static const auto qt =                                                                                         \
            TsanShim::qtDefinition<Return (*)(decltype(first) QV_TYPES(__VA_ARGS__))>(symbol);                         \
        note(first, ##__VA_ARGS__);                                                                                    \
        return qt(first, ##__VA_ARGS__);                                                                               \
    }

// A constructor or destructor cannot be defined over Qt's own as a member
// (its members would be made or destroyed twice): it is defined by the name
// the linker knows it by.
#define QV_CONSTRUCTOR(Class, symbol, Source)                                                                          \
    extern "C" __attribute__((no_sanitize_thread)) void symbol(Class *object, Source source)                          \
    {                                                                                                                  \
        const TsanShim::CallerFrame frame(__builtin_return_address(0));                                               \
        QV_QT_DEFINITION(void (*)(Class *, Source), #symbol);                                                          \
        writes(object, source);                                                                                        \
        qt(object, source);                                                                                            \
    }

// The symbol is written in its mangled form and extern "C" keeps the compiler from mangling it
// again, so the definition takes the place of Qt's for calls from this program. The same name,
// made a string by #symbol, then finds Qt's own. Destruction counts as a write: a read on another
// thread that nothing orders before it is reported. It is told before Qt's destructor runs, while
// the object still holds its value.
#define QV_DESTRUCTOR(Class, symbol)                                                                                   \
    extern "C" __attribute__((no_sanitize_thread)) void symbol(Class *object)                                         \
    {                                                                                                                  \
        const TsanShim::CallerFrame frame(__builtin_return_address(0));                                               \
        QV_QT_DEFINITION(void (*)(Class *), #symbol);                                                                  \
        writes(object);                                                                                                \
        qt(object);                                                                                                    \
    }

// --- QString ---------------------------------------------------------------------------

QV_MEMBER(writes, QString &, QString::operator=(const QString &other) noexcept, "_ZN7QStringaSERKS_", other)
QV_MEMBER(writes, QString &, QString::operator=(QLatin1String latin1), "_ZN7QStringaSE13QLatin1String", latin1)
QV_MEMBER(writes, QString &, QString::operator=(QChar c), "_ZN7QStringaSE5QChar", c)
QV_MEMBER(writes, QString &, QString::append(QChar c), "_ZN7QString6appendE5QChar", c)
QV_MEMBER(writes, QString &, QString::append(const QString &s), "_ZN7QString6appendERKS_", s)
QV_MEMBER(writes, QString &, QString::append(const QStringRef &s), "_ZN7QString6appendERK10QStringRef", s)
QV_MEMBER(writes, QString &, QString::insert(int i, QLatin1String s), "_ZN7QString6insertEi13QLatin1String", i, s)
QV_MEMBER(writes, QString &, QString::remove(QChar c, Qt::CaseSensitivity cs), "_ZN7QString6removeE5QCharN2Qt15CaseSensitivityE",
          c, cs)
QV_MEMBER(writes, QString &, QString::remove(const QString &s, Qt::CaseSensitivity cs),
          "_ZN7QString6removeERKS_N2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(writes, QString &, QString::replace(QLatin1String before, const QString &after, Qt::CaseSensitivity cs),
          "_ZN7QString7replaceE13QLatin1StringRKS_N2Qt15CaseSensitivityE", before, after, cs)
QV_MEMBER(writes, QString &, QString::replace(QLatin1String before, QLatin1String after, Qt::CaseSensitivity cs),
          "_ZN7QString7replaceE13QLatin1StringS0_N2Qt15CaseSensitivityE", before, after, cs)
QV_MEMBER(writes, QString &, QString::replace(QChar c, QLatin1String after, Qt::CaseSensitivity cs),
          "_ZN7QString7replaceE5QChar13QLatin1StringN2Qt15CaseSensitivityE", c, after, cs)
QV_MEMBER(writes, QString &, QString::replace(const QString &before, const QString &after, Qt::CaseSensitivity cs),
          "_ZN7QString7replaceERKS_S1_N2Qt15CaseSensitivityE", before, after, cs)
QV_MEMBER(writes, QString &, QString::replace(int i, int len, const QString &after), "_ZN7QString7replaceEiiRKS_", i,
          len, after)
QV_MEMBER(writes, void, QString::resize(int size), "_ZN7QString6resizeEi", size)
QV_MEMBER(writes, void, QString::truncate(int pos), "_ZN7QString8truncateEi", pos)
QV_MEMBER(writes, void, QString::chop(int n), "_ZN7QString4chopEi", n)
// What detach(), reserve(), squeeze() and data() call (inline) to make the
// characters the string's own.
QV_MEMBER(writes, void, QString::reallocData(uint alloc, bool grow), "_ZN7QString11reallocDataEjb", alloc, grow)
// What the conversions of a string about to go (an rvalue) call: they work
// in place.
QV_FUNCTION(writes, QString, QString::toLower_helper(QString &str), "_ZN7QString14toLower_helperERS_", str)
QV_FUNCTION(writes, QString, QString::toUpper_helper(QString &str), "_ZN7QString14toUpper_helperERS_", str)
QV_FUNCTION(writes, QString, QString::trimmed_helper(QString &str), "_ZN7QString14trimmed_helperERS_", str)
QV_FUNCTION(writes, QString, QString::simplified_helper(QString &str), "_ZN7QString17simplified_helperERS_", str)
QV_FUNCTION(writes, QByteArray, QString::toLatin1_helper_inplace(QString &str),
            "_ZN7QString23toLatin1_helper_inplaceERS_", str)
// And those of a string that stays.
QV_FUNCTION(reads, QString, QString::toLower_helper(const QString &str), "_ZN7QString14toLower_helperERKS_", str)
QV_FUNCTION(reads, QString, QString::toUpper_helper(const QString &str), "_ZN7QString14toUpper_helperERKS_", str)
QV_FUNCTION(reads, QString, QString::trimmed_helper(const QString &str), "_ZN7QString14trimmed_helperERKS_", str)
QV_FUNCTION(reads, QByteArray, QString::toLatin1_helper(const QString &str), "_ZN7QString15toLatin1_helperERKS_", str)
QV_FUNCTION(reads, QByteArray, QString::toUtf8_helper(const QString &str), "_ZN7QString13toUtf8_helperERKS_", str)

QV_MEMBER(reads, QString, QString::arg(QChar a, int fieldWidth, QChar fillChar) const, "_ZNK7QString3argE5QChariS0_", a,
          fieldWidth, fillChar)
QV_MEMBER(reads, QString, QString::arg(QLatin1String a, int fieldWidth, QChar fillChar) const,
          "_ZNK7QString3argE13QLatin1Stringi5QChar", a, fieldWidth, fillChar)
QV_MEMBER(reads, QString, QString::arg(const QString &a, int fieldWidth, QChar fillChar) const,
          "_ZNK7QString3argERKS_i5QChar", a, fieldWidth, fillChar)
QV_MEMBER(reads, QString, QString::arg(double a, int fieldWidth, char fmt, int prec, QChar fillChar) const,
          "_ZNK7QString3argEdici5QChar", a, fieldWidth, fmt, prec, fillChar)
QV_MEMBER(reads, QString, QString::arg(qlonglong a, int fieldWidth, int base, QChar fillChar) const,
          "_ZNK7QString3argExii5QChar", a, fieldWidth, base, fillChar)
QV_MEMBER(reads, QString, QString::arg(qulonglong a, int fieldWidth, int base, QChar fillChar) const,
          "_ZNK7QString3argEyii5QChar", a, fieldWidth, base, fillChar)
QV_MEMBER(reads, int, QString::compare(QLatin1String other, Qt::CaseSensitivity cs) const noexcept,
          "_ZNK7QString7compareE13QLatin1StringN2Qt15CaseSensitivityE", other, cs)
QV_MEMBER(reads, int, QString::compare(const QString &s, Qt::CaseSensitivity cs) const noexcept,
          "_ZNK7QString7compareERKS_N2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(reads, int, QString::count(QChar c, Qt::CaseSensitivity cs) const,
          "_ZNK7QString5countE5QCharN2Qt15CaseSensitivityE", c, cs)
QV_MEMBER(reads, int, QString::count(const QString &s, Qt::CaseSensitivity cs) const,
          "_ZNK7QString5countERKS_N2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(reads, bool, QString::endsWith(QChar c, Qt::CaseSensitivity cs) const,
          "_ZNK7QString8endsWithE5QCharN2Qt15CaseSensitivityE", c, cs)
QV_MEMBER(reads, bool, QString::endsWith(QLatin1String s, Qt::CaseSensitivity cs) const,
          "_ZNK7QString8endsWithE13QLatin1StringN2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(reads, bool, QString::endsWith(const QString &s, Qt::CaseSensitivity cs) const,
          "_ZNK7QString8endsWithERKS_N2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(reads, int, QString::indexOf(QChar c, int from, Qt::CaseSensitivity cs) const,
          "_ZNK7QString7indexOfE5QChariN2Qt15CaseSensitivityE", c, from, cs)
QV_MEMBER(reads, int, QString::indexOf(QLatin1String s, int from, Qt::CaseSensitivity cs) const,
          "_ZNK7QString7indexOfE13QLatin1StringiN2Qt15CaseSensitivityE", s, from, cs)
QV_MEMBER(reads, int, QString::indexOf(const QString &s, int from, Qt::CaseSensitivity cs) const,
          "_ZNK7QString7indexOfERKS_iN2Qt15CaseSensitivityE", s, from, cs)
QV_MEMBER(reads, int, QString::indexOf(const QRegExp &rx, int from) const, "_ZNK7QString7indexOfERK7QRegExpi", rx, from)
QV_MEMBER(reads, int, QString::indexOf(const QRegularExpression &re, int from) const,
          "_ZNK7QString7indexOfERK18QRegularExpressioni", re, from)
QV_MEMBER(reads, QString, QString::left(int n) const, "_ZNK7QString4leftEi", n)
QV_MEMBER(reads, QString, QString::mid(int position, int n) const, "_ZNK7QString3midEii", position, n)
QV_MEMBER(reads, QString, QString::right(int n) const, "_ZNK7QString5rightEi", n)
QV_MEMBER(reads, QString, QString::repeated(int times) const, "_ZNK7QString8repeatedEi", times)
QV_MEMBER(reads, QStringRef, QString::midRef(int position, int n) const, "_ZNK7QString6midRefEii", position, n)
QV_MEMBER(reads, bool, QString::operator==(QLatin1String s) const noexcept, "_ZNK7QStringeqE13QLatin1String", s)
QV_MEMBER(reads, QString, QString::section(const QString &in_sep, int start, int end, SectionFlags flags) const,
          "_ZNK7QString7sectionERKS_ii6QFlagsINS_11SectionFlagEE", in_sep, start, end, flags)
QV_MEMBER(reads, QStringList, QString::split(QChar sep, Qt::SplitBehavior behavior, Qt::CaseSensitivity cs) const,
          "_ZNK7QString5splitE5QChar6QFlagsIN2Qt18SplitBehaviorFlagsEENS2_15CaseSensitivityE", sep, behavior, cs)
QV_MEMBER(reads, QStringList, QString::split(const QString &sep, Qt::SplitBehavior behavior, Qt::CaseSensitivity cs) const,
          "_ZNK7QString5splitERKS_6QFlagsIN2Qt18SplitBehaviorFlagsEENS3_15CaseSensitivityE", sep, behavior, cs)
QV_MEMBER(reads, QStringList, QString::split(const QRegExp &sep, Qt::SplitBehavior behavior) const,
          "_ZNK7QString5splitERK7QRegExp6QFlagsIN2Qt18SplitBehaviorFlagsEE", sep, behavior)
QV_MEMBER(reads, QStringList, QString::split(const QRegularExpression &sep, Qt::SplitBehavior behavior) const,
          "_ZNK7QString5splitERK18QRegularExpression6QFlagsIN2Qt18SplitBehaviorFlagsEE", sep, behavior)
QV_MEMBER(reads, bool, QString::startsWith(QChar c, Qt::CaseSensitivity cs) const,
          "_ZNK7QString10startsWithE5QCharN2Qt15CaseSensitivityE", c, cs)
QV_MEMBER(reads, bool, QString::startsWith(QLatin1String s, Qt::CaseSensitivity cs) const,
          "_ZNK7QString10startsWithE13QLatin1StringN2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(reads, bool, QString::startsWith(const QString &s, Qt::CaseSensitivity cs) const,
          "_ZNK7QString10startsWithERKS_N2Qt15CaseSensitivityE", s, cs)
QV_MEMBER(reads, double, QString::toDouble(bool *ok) const, "_ZNK7QString8toDoubleEPb", ok)
QV_MEMBER(reads, float, QString::toFloat(bool *ok) const, "_ZNK7QString7toFloatEPb", ok)
QV_MEMBER(reads, QString, QString::toHtmlEscaped() const, "_ZNK7QString13toHtmlEscapedEv")
QV_MEMBER(reads, int, QString::toInt(bool *ok, int base) const, "_ZNK7QString5toIntEPbi", ok, base)
QV_MEMBER(reads, qlonglong, QString::toLongLong(bool *ok, int base) const, "_ZNK7QString10toLongLongEPbi", ok, base)
QV_MEMBER(reads, uint, QString::toUInt(bool *ok, int base) const, "_ZNK7QString6toUIntEPbi", ok, base)
QV_MEMBER(reads, qulonglong, QString::toULongLong(bool *ok, int base) const, "_ZNK7QString11toULongLongEPbi", ok, base)
QV_MEMBER(reads, const ushort *, QString::utf16() const, "_ZNK7QString5utf16Ev")

QV_FUNCTION(reads, bool, operator==(const QString &s1, const QString &s2) noexcept, "_ZeqRK7QStringS1_", s1, s2)
QV_FUNCTION(reads, bool, operator==(const QString &s1, const QStringRef &s2) noexcept, "_ZeqRK7QStringRK10QStringRef",
            s1, s2)
QV_FUNCTION(reads, bool, operator<(const QString &s1, const QString &s2) noexcept, "_ZltRK7QStringS1_", s1, s2)
QV_FUNCTION(reads, uint, qHash(const QString &key, uint seed) noexcept, "_Z5qHashRK7QStringj", key, seed)
QV_FUNCTION(reads, QDataStream &, operator<<(QDataStream &stream, const QString &string), "_ZlsR11QDataStreamRK7QString",
            stream, string)

// --- QStringList, and every QList's storage ----------------------------------------------
// A QList's storage (QListData) is the list object itself: what grows,
// shrinks, moves or makes its own copy of the storage writes the list.

QV_MEMBER(writes, QListData::Data *, QListData::detach(int alloc), "_ZN9QListData6detachEi", alloc)
QV_MEMBER(writes, QListData::Data *, QListData::detach_grow(int *i, int n), "_ZN9QListData11detach_growEPii", i, n)
QV_MEMBER(writes, void, QListData::realloc(int alloc), "_ZN9QListData7reallocEi", alloc)
QV_MEMBER(writes, void **, QListData::append(), "_ZN9QListData6appendEv")
QV_MEMBER(writes, void **, QListData::append(const QListData &l), "_ZN9QListData6appendERKS_", l)
QV_MEMBER(writes, void **, QListData::prepend(), "_ZN9QListData7prependEv")
QV_MEMBER(writes, void **, QListData::insert(int i), "_ZN9QListData6insertEi", i)
QV_MEMBER(writes, void, QListData::remove(int i), "_ZN9QListData6removeEi", i)
QV_MEMBER(writes, void, QListData::remove(int i, int n), "_ZN9QListData6removeEii", i, n)
QV_MEMBER(writes, void, QListData::move(int from, int to), "_ZN9QListData4moveEii", from, to)
QV_MEMBER(writes, void **, QListData::erase(void **xi), "_ZN9QListData5eraseEPPv", xi)

QV_FUNCTION(writes, void, QtPrivate::QStringList_sort(QStringList *that, Qt::CaseSensitivity cs),
            "_ZN9QtPrivate16QStringList_sortEP11QStringListN2Qt15CaseSensitivityE", that, cs)
QV_FUNCTION(reads, QString, QtPrivate::QStringList_join(const QStringList *that, const QChar *sep, int seplen),
            "_ZN9QtPrivate16QStringList_joinEPK11QStringListPK5QChari", that, sep, seplen)
QV_FUNCTION(reads, QString, QtPrivate::QStringList_join(const QStringList &list, QLatin1String sep),
            "_ZN9QtPrivate16QStringList_joinERK11QStringList13QLatin1String", list, sep)
QV_FUNCTION(reads, QStringList, QtPrivate::QStringList_filter(const QStringList *that, const QString &str, Qt::CaseSensitivity cs),
            "_ZN9QtPrivate18QStringList_filterEPK11QStringListRK7QStringN2Qt15CaseSensitivityE", that, str, cs)
QV_FUNCTION(reads, QStringList, QtPrivate::QStringList_filter(const QStringList *that, const QRegularExpression &re),
            "_ZN9QtPrivate18QStringList_filterEPK11QStringListRK18QRegularExpression", that, re)
QV_FUNCTION(reads, bool, QtPrivate::QStringList_contains(const QStringList *that, const QString &str, Qt::CaseSensitivity cs),
            "_ZN9QtPrivate20QStringList_containsEPK11QStringListRK7QStringN2Qt15CaseSensitivityE", that, str, cs)

// --- QByteArray ------------------------------------------------------------------------

QV_MEMBER(writes, QByteArray &, QByteArray::operator=(const QByteArray &other) noexcept, "_ZN10QByteArrayaSERKS_", other)
QV_MEMBER(writes, QByteArray &, QByteArray::operator=(const char *str), "_ZN10QByteArrayaSEPKc", str)
QV_MEMBER(writes, QByteArray &, QByteArray::append(char c), "_ZN10QByteArray6appendEc", c)
QV_MEMBER(writes, QByteArray &, QByteArray::append(const char *s), "_ZN10QByteArray6appendEPKc", s)
QV_MEMBER(writes, QByteArray &, QByteArray::append(const char *s, int len), "_ZN10QByteArray6appendEPKci", s, len)
QV_MEMBER(writes, QByteArray &, QByteArray::append(const QByteArray &a), "_ZN10QByteArray6appendERKS_", a)
QV_MEMBER(writes, QByteArray &, QByteArray::insert(int i, const QByteArray &a), "_ZN10QByteArray6insertEiRKS_", i, a)
QV_MEMBER(writes, QByteArray &, QByteArray::remove(int index, int len), "_ZN10QByteArray6removeEii", index, len)
QV_MEMBER(writes, QByteArray &, QByteArray::replace(char before, char after), "_ZN10QByteArray7replaceEcc", before, after)
QV_MEMBER(writes, QByteArray &, QByteArray::replace(int index, int len, const char *s), "_ZN10QByteArray7replaceEiiPKc",
          index, len, s)
QV_MEMBER(writes, QByteArray &, QByteArray::replace(int index, int len, const QByteArray &s),
          "_ZN10QByteArray7replaceEiiRKS_", index, len, s)
QV_MEMBER(writes, void, QByteArray::resize(int size), "_ZN10QByteArray6resizeEi", size)
QV_MEMBER(writes, void, QByteArray::truncate(int pos), "_ZN10QByteArray8truncateEi", pos)
QV_MEMBER(writes, void, QByteArray::chop(int n), "_ZN10QByteArray4chopEi", n)
QV_MEMBER(writes, void, QByteArray::clear(), "_ZN10QByteArray5clearEv")
// What detach(), reserve(), squeeze(), data() and operator[] call (inline).
QV_MEMBER(writes, void, QByteArray::reallocData(uint alloc, Data::AllocationOptions options),
          "_ZN10QByteArray11reallocDataEj6QFlagsIN10QArrayData16AllocationOptionEE", alloc, options)
QV_MEMBER(writes, void, QByteArray::expand(int i), "_ZN10QByteArray6expandEi", i)
QV_FUNCTION(writes, QByteArray, QByteArray::toLower_helper(QByteArray &a), "_ZN10QByteArray14toLower_helperERS_", a)
QV_FUNCTION(writes, QByteArray, QByteArray::trimmed_helper(QByteArray &a), "_ZN10QByteArray14trimmed_helperERS_", a)
QV_FUNCTION(reads, QByteArray, QByteArray::trimmed_helper(const QByteArray &a), "_ZN10QByteArray14trimmed_helperERKS_", a)

QV_MEMBER(reads, int, QByteArray::count(const char *a) const, "_ZNK10QByteArray5countEPKc", a)
QV_MEMBER(reads, int, QByteArray::count(char c) const, "_ZNK10QByteArray5countEc", c)
QV_MEMBER(reads, bool, QByteArray::endsWith(char c) const, "_ZNK10QByteArray8endsWithEc", c)
QV_MEMBER(reads, int, QByteArray::indexOf(const QByteArray &a, int from) const, "_ZNK10QByteArray7indexOfERKS_i", a, from)
QV_MEMBER(reads, int, QByteArray::indexOf(const char *c, int from) const, "_ZNK10QByteArray7indexOfEPKci", c, from)
QV_MEMBER(reads, int, QByteArray::indexOf(char c, int from) const, "_ZNK10QByteArray7indexOfEci", c, from)
QV_MEMBER(reads, bool, QByteArray::isNull() const, "_ZNK10QByteArray6isNullEv")
QV_MEMBER(reads, int, QByteArray::lastIndexOf(const char *c, int from) const, "_ZNK10QByteArray11lastIndexOfEPKci", c, from)
QV_MEMBER(reads, int, QByteArray::lastIndexOf(char c, int from) const, "_ZNK10QByteArray11lastIndexOfEci", c, from)
QV_MEMBER(reads, QByteArray, QByteArray::left(int len) const, "_ZNK10QByteArray4leftEi", len)
QV_MEMBER(reads, QByteArray, QByteArray::leftJustified(int width, char fill, bool truncate) const,
          "_ZNK10QByteArray13leftJustifiedEicb", width, fill, truncate)
QV_MEMBER(reads, QByteArray, QByteArray::mid(int index, int len) const, "_ZNK10QByteArray3midEii", index, len)
QV_MEMBER(reads, QByteArray, QByteArray::repeated(int times) const, "_ZNK10QByteArray8repeatedEi", times)
QV_MEMBER(reads, QByteArray, QByteArray::right(int len) const, "_ZNK10QByteArray5rightEi", len)
QV_MEMBER(reads, QByteArray, QByteArray::rightJustified(int width, char fill, bool truncate) const,
          "_ZNK10QByteArray14rightJustifiedEicb", width, fill, truncate)
QV_MEMBER(reads, QList<QByteArray>, QByteArray::split(char sep) const, "_ZNK10QByteArray5splitEc", sep)
QV_MEMBER(reads, bool, QByteArray::startsWith(const QByteArray &a) const, "_ZNK10QByteArray10startsWithERKS_", a)
QV_MEMBER(reads, bool, QByteArray::startsWith(const char *c) const, "_ZNK10QByteArray10startsWithEPKc", c)
QV_MEMBER(reads, QByteArray, QByteArray::toBase64() const, "_ZNK10QByteArray8toBase64Ev")
QV_MEMBER(reads, double, QByteArray::toDouble(bool *ok) const, "_ZNK10QByteArray8toDoubleEPb", ok)
QV_MEMBER(reads, QByteArray, QByteArray::toHex() const, "_ZNK10QByteArray5toHexEv")
QV_MEMBER(reads, int, QByteArray::toInt(bool *ok, int base) const, "_ZNK10QByteArray5toIntEPbi", ok, base)

QV_FUNCTION(reads, uint, qHash(const QByteArray &key, uint seed) noexcept, "_Z5qHashRK10QByteArrayj", key, seed)
QV_FUNCTION(reads, int, qstrcmp(const QByteArray &str1, const char *str2), "_Z7qstrcmpRK10QByteArrayPKc", str1, str2)
QV_FUNCTION(reads, int, qstrcmp(const QByteArray &str1, const QByteArray &str2), "_Z7qstrcmpRK10QByteArrayS1_", str1,
            str2)

// --- QVariant --------------------------------------------------------------------------

QV_MEMBER(writes, QVariant &, QVariant::operator=(const QVariant &other), "_ZN8QVariantaSERKS_", other)
QV_MEMBER(writes, void, QVariant::clear(), "_ZN8QVariant5clearEv")
QV_MEMBER(writes, bool, QVariant::convert(int targetTypeId), "_ZN8QVariant7convertEi", targetTypeId)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERKS_, const QVariant &)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERK7QString, const QString &)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERK10QByteArray, const QByteArray &)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERK11QStringList, const QStringList &)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERK9QDateTime, const QDateTime &)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERK5QListIS_E, const QVariantList &)
QV_CONSTRUCTOR(QVariant, _ZN8QVariantC1ERK4QMapI7QStringS_E, const QVariantMap &)
QV_DESTRUCTOR(QVariant, _ZN8QVariantD1Ev)

QV_MEMBER(reads, bool, QVariant::canConvert(int targetTypeId) const, "_ZNK8QVariant10canConvertEi", targetTypeId)
QV_MEMBER(reads, bool, QVariant::cmp(const QVariant &other) const, "_ZNK8QVariant3cmpERKS_", other)
QV_MEMBER(reads, const void *, QVariant::constData() const, "_ZNK8QVariant9constDataEv")
QV_MEMBER(reads, bool, QVariant::convert(const int t, void *ptr) const, "_ZNK8QVariant7convertEiPv", t, ptr)
QV_MEMBER(reads, bool, QVariant::isNull() const, "_ZNK8QVariant6isNullEv")
QV_MEMBER(reads, bool, QVariant::toBool() const, "_ZNK8QVariant6toBoolEv")
QV_MEMBER(reads, QByteArray, QVariant::toByteArray() const, "_ZNK8QVariant11toByteArrayEv")
QV_MEMBER(reads, QDate, QVariant::toDate() const, "_ZNK8QVariant6toDateEv")
QV_MEMBER(reads, double, QVariant::toDouble(bool *ok) const, "_ZNK8QVariant8toDoubleEPb", ok)
QV_MEMBER(reads, float, QVariant::toFloat(bool *ok) const, "_ZNK8QVariant7toFloatEPb", ok)
QV_MEMBER(reads, int, QVariant::toInt(bool *ok) const, "_ZNK8QVariant5toIntEPb", ok)
QV_MEMBER(reads, QVariantList, QVariant::toList() const, "_ZNK8QVariant6toListEv")
QV_MEMBER(reads, qlonglong, QVariant::toLongLong(bool *ok) const, "_ZNK8QVariant10toLongLongEPb", ok)
QV_MEMBER(reads, QVariantMap, QVariant::toMap() const, "_ZNK8QVariant5toMapEv")
QV_MEMBER(reads, QModelIndex, QVariant::toModelIndex() const, "_ZNK8QVariant12toModelIndexEv")
QV_MEMBER(reads, qreal, QVariant::toReal(bool *ok) const, "_ZNK8QVariant6toRealEPb", ok)
QV_MEMBER(reads, QRectF, QVariant::toRectF() const, "_ZNK8QVariant7toRectFEv")
QV_MEMBER(reads, QString, QVariant::toString() const, "_ZNK8QVariant8toStringEv")
QV_MEMBER(reads, QStringList, QVariant::toStringList() const, "_ZNK8QVariant12toStringListEv")
QV_MEMBER(reads, QTime, QVariant::toTime() const, "_ZNK8QVariant6toTimeEv")
QV_MEMBER(reads, qulonglong, QVariant::toULongLong(bool *ok) const, "_ZNK8QVariant11toULongLongEPb", ok)
QV_MEMBER(reads, QVariant::Type, QVariant::type() const, "_ZNK8QVariant4typeEv")
QV_MEMBER(reads, const char *, QVariant::typeName() const, "_ZNK8QVariant8typeNameEv")
QV_MEMBER(reads, int, QVariant::userType() const, "_ZNK8QVariant8userTypeEv")

// --- QDateTime -------------------------------------------------------------------------

QV_MEMBER(writes, QDateTime &, QDateTime::operator=(const QDateTime &other) noexcept, "_ZN9QDateTimeaSERKS_", other)
QV_MEMBER(writes, void, QDateTime::setTime(const QTime &time), "_ZN9QDateTime7setTimeERK5QTime", time)
QV_CONSTRUCTOR(QDateTime, _ZN9QDateTimeC1ERKS_, const QDateTime &)
QV_DESTRUCTOR(QDateTime, _ZN9QDateTimeD1Ev)

// The move takes the other's data and leaves it empty: both are written.
extern "C" __attribute__((no_sanitize_thread)) void _ZN9QDateTimeC1EOS_(QDateTime *object, QDateTime &&other)
{
    // Comes first so that the frame is in place for both notes, and lasts to the end of the scope,
    // so that Qt's work below is also reported under the caller. The return address has to be
    // taken here, in the definition itself: inside a helper with a frame of its own it would name
    // this function, not the code that called it.
    const TsanShim::CallerFrame frame(__builtin_return_address(0));
    // Looked up at the first call and kept; the language makes the initialization of a local
    // static safe between threads. The search begins after this program, so it cannot find this
    // very function and call itself without end. If nothing is found, the lookup prints the symbol
    // and aborts.
    QV_QT_DEFINITION(void (*)(QDateTime *, QDateTime &&), "_ZN9QDateTimeC1EOS_");
    // The object is given alone. With other as a second argument it would be told as merely read,
    // and a thread reading the source during the move would look harmless, since two reads do not
    // conflict.
    writes(object);
    // A named rvalue reference is an lvalue, so this reaches noteWrite() by reference and tells of
    // the source's whole object. A concurrent date() or isValid() on the source, told as a read,
    // then shows up as a race.
    writes(other);
    // The cast is needed because other, having a name, would not bind to the rvalue reference in
    // Qt's function type. It moves nothing by itself; the data changes hands inside Qt's
    // constructor, after both writes have been told.
    qt(object, std::move(other));
}

// In a const member this is a pointer to const, so the object is told as read, and the result, a
// new object, is not told at all. Qt's member is called as a plain function with the object as
// first parameter, which works because the platform's C++ calling convention passes this that way.
// For start.msecsTo(end) both date-times are told as read, 8 bytes each on a 64-bit platform,
// while the days here, a format's enumeration value or a QTimeZone are passed on without a note.
QV_MEMBER(reads, QDateTime, QDateTime::addDays(qint64 days) const, "_ZNK9QDateTime7addDaysEx", days)
QV_MEMBER(reads, QDateTime, QDateTime::addMSecs(qint64 msecs) const, "_ZNK9QDateTime8addMSecsEx", msecs)
QV_MEMBER(reads, QDateTime, QDateTime::addSecs(qint64 secs) const, "_ZNK9QDateTime7addSecsEx", secs)
QV_MEMBER(reads, QDate, QDateTime::date() const, "_ZNK9QDateTime4dateEv")
QV_MEMBER(reads, QTime, QDateTime::time() const, "_ZNK9QDateTime4timeEv")
QV_MEMBER(reads, bool, QDateTime::isNull() const, "_ZNK9QDateTime6isNullEv")
QV_MEMBER(reads, bool, QDateTime::isValid() const, "_ZNK9QDateTime7isValidEv")
QV_MEMBER(reads, qint64, QDateTime::msecsTo(const QDateTime &other) const, "_ZNK9QDateTime7msecsToERKS_", other)
QV_MEMBER(reads, qint64, QDateTime::secsTo(const QDateTime &other) const, "_ZNK9QDateTime6secsToERKS_", other)
QV_MEMBER(reads, int, QDateTime::offsetFromUtc() const, "_ZNK9QDateTime13offsetFromUtcEv")
QV_MEMBER(reads, bool, QDateTime::operator<(const QDateTime &other) const, "_ZNK9QDateTimeltERKS_", other)
QV_MEMBER(reads, bool, QDateTime::operator==(const QDateTime &other) const, "_ZNK9QDateTimeeqERKS_", other)
QV_MEMBER(reads, qint64, QDateTime::toMSecsSinceEpoch() const, "_ZNK9QDateTime17toMSecsSinceEpochEv")
QV_MEMBER(reads, qint64, QDateTime::toSecsSinceEpoch() const, "_ZNK9QDateTime16toSecsSinceEpochEv")
QV_MEMBER(reads, QString, QDateTime::toString(const QString &format) const, "_ZNK9QDateTime8toStringERK7QString", format)
QV_MEMBER(reads, QString, QDateTime::toString(QStringView format) const, "_ZNK9QDateTime8toStringE11QStringView", format)
QV_MEMBER(reads, QString, QDateTime::toString(Qt::DateFormat format) const, "_ZNK9QDateTime8toStringEN2Qt10DateFormatE",
          format)
QV_MEMBER(reads, QDateTime, QDateTime::toTimeSpec(Qt::TimeSpec spec) const, "_ZNK9QDateTime10toTimeSpecEN2Qt8TimeSpecE",
          spec)
QV_MEMBER(reads, QDateTime, QDateTime::toTimeZone(const QTimeZone &toZone) const,
          "_ZNK9QDateTime10toTimeZoneERK9QTimeZone", toZone)
