// Events and queued calls, one hand-over per post (shim.h).
//
// Events and queued calls are handed over inside Qt, one post at a time:
// each posted event is a hand-over of its own. What the poster did before
// the post happens before the receiver handles that event; nothing it does
// after the post does, whatever it posts or emits next. An event our code
// posts (QCoreApplication::postEvent) is handed over as it is posted. The
// events Qt makes itself, for a queued call (a queued signal, wherever it is
// emitted, and QMetaObject::invokeMethod) and for deleteLater, are made
// inside Qt out of the sanitizer's sight: they are handed over as they are
// allocated, just before Qt posts them. Before Qt delivers a posted event,
// the receiving thread takes over that event and nothing else. A call posted
// with a function object is also ordered through the function object itself
// (also where it is destroyed without being called), and a blocking call's
// work happens before the caller goes on.
//
// Qt copies a queued call's arguments after it made the event. A registered
// type's copy is built by the constructor our code registered with the
// meta-type system; the definition of that registration below wraps each
// constructor, so that a copy into a block of its own hands itself over as
// it is made, and the receiver takes it over with the event. Nothing of a
// post goes unchecked: a receiver called directly runs as any code, and so
// do the copies it makes. A QString or QByteArray argument Qt copies inside
// its library, sharing the poster's characters: the post gets a copy of its
// own (DetachedArguments, below).

#include "shim.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QString>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

using TsanShim::QtBookkeeping;
using TsanShim::ShimOwnWork;

// --- Posts -------------------------------------------------------------------------

// The sanitizer's allocator interface (allocator_interface.h, which GCC does
// not install).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, std::size_t),
                                              void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *block);
}

namespace {

// Qt 5.15's QMetaCallEvent, the event of every queued call: QEvent (the
// signal index fills its tail padding), the sender and a semaphore; then the
// call (its slot object, argument pointers, call function, argument count
// and method offsets) and room for three arguments.
static_assert(sizeof(QEvent) == 24, "QEvent's layout is not Qt 5.15's");
constexpr std::size_t kMetaCallEventSize = 112;
constexpr std::size_t kMetaCallArgumentsOffset = 48;
constexpr std::size_t kMetaCallArgumentCountOffset = 64;

// At most this many blocks follow a queued call's event before Qt posts it:
// the argument pointers (more than three arguments) and one copy for each
// argument.
constexpr int kBlocksAfterEvent = 1 + 10;

// This thread's blocks still to hand over after a queued call's event.
thread_local int t_blocksAfterEvent = 0;
// Set while a registered constructor makes a copy: the copy hands itself
// over as a whole once it is made.
thread_local int t_copying = 0;
// Set while this thread is inside a call of ours that has Qt allocate an
// event and post it (deleteLater).
thread_local int t_postingInsideQt = 0;

struct PostingInsideQt
{
    PostingInsideQt() { ++t_postingInsideQt; }
    ~PostingInsideQt() { --t_postingInsideQt; }
    PostingInsideQt(const PostingInsideQt &) = delete;
    PostingInsideQt &operator=(const PostingInsideQt &) = delete;
};

// A block of a queued call's event size, on any thread, hands over what the
// thread did until it was allocated: the one that is an event is posted
// right after, and its delivery takes it over. So do the blocks that follow
// it (its argument pointers and the copies Qt makes of them, which the
// receiver reads), and what deleteLater allocates. A hand-over on a block
// that is no event or argument is never taken over; a freed block's
// hand-overs go with it, so the next block at its address starts with none.
void onAllocation(const volatile void *block, std::size_t size)
{
    if (t_copying > 0)
        return;
    if (size == kMetaCallEventSize) {
        t_blocksAfterEvent = kBlocksAfterEvent;
    } else if (t_blocksAfterEvent > 0) {
        --t_blocksAfterEvent;
    } else if (t_postingInsideQt == 0) {
        return;
    }
    __tsan_release(const_cast<void *>(block));
}

// Qt frees its implicitly shared data once a reference count at the start
// of the block drops to nought: an atomic step that orders the other
// holders' use before the free. Where that last step is Qt's (a QVariant, a
// QObject's destructor letting go of a string or of the count its weak
// pointers share) the sanitizer sees neither it nor the earlier one with
// which our code (inline) let go of its share. Whoever frees such a block
// takes over what was released on that count. Three kinds of block are
// known by their layout as they are freed, and nothing else takes over
// anything: the header of a string's, byte array's or vector's data (count
// nought, size within the capacity, the data right after the header), a
// list's storage (count nought, then the room for pointers that makes up the
// rest of the block, and the first and end index within it) and the weak
// pointers' count of a deleted QObject (sixteen bytes, both counts nought).
bool isFreedSharedCount(const void *block)
{
    const std::size_t size = __sanitizer_get_allocated_size(block);
    struct Header
    {
        int count;
        int size;
        quint32 capacity;
        quint32 padding;
        qptrdiff dataOffset;
    } header{};
    if (size < sizeof(int[2]))
        return false;
    __tsan_ignore_thread_begin();
    std::memcpy(&header, block, std::min(size, sizeof header));
    __tsan_ignore_thread_end();
    if (header.count != 0)
        return false;
    if (size == 16)
        return header.size == 0;
    // QListData::Data: count, room, first and end index; then the room.
    const int room = header.size;
    const int begin = int(header.capacity);
    const int end = int(header.padding);
    if (room >= 0 && size == sizeof(int[4]) + std::size_t(room) * sizeof(void *) && begin >= 0 && begin <= end
        && end <= room)
        return true;
    const quint32 capacity = header.capacity & 0x7fffffffu;
    return size >= sizeof header && (header.dataOffset == 24 || header.dataOffset == 32) && header.size >= 0
        && quint32(header.size) <= capacity;
}

void onFree(const volatile void *block)
{
    if (block && isFreedSharedCount(const_cast<const void *>(block)))
        __tsan_acquire(const_cast<void *>(block));
}

[[maybe_unused]] const bool g_postsWatched = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onFree) != 0;

bool isHeapBlock(const void *address)
{
    return address && __sanitizer_get_allocated_size(address) != 0;
}

const void *metaCallEventVtable()
{
    // An object's vtable pointer points past the offset to the top and the
    // type information.
    static const void *const vtable = [] {
        const auto *table = static_cast<const char *>(dlsym(RTLD_DEFAULT, "_ZTV14QMetaCallEvent"));
        return table ? static_cast<const void *>(table + 2 * sizeof(void *)) : nullptr;
    }();
    return vtable;
}

// The copies Qt made of a queued call's arguments, each a block of its own
// (the others are the poster's, in a blocking call, or have none).
std::array<const void *, 16> queuedCallArguments(const QEvent *event, std::size_t eventSize)
{
    std::array<const void *, 16> found{};
    const char *bytes = reinterpret_cast<const char *>(event);
    const void *vtable = nullptr;
    std::memcpy(&vtable, bytes, sizeof vtable);
    if (vtable != metaCallEventVtable())
        return found;
    if (eventSize != kMetaCallEventSize) {
        std::fprintf(stderr, "tsanqtshim: a queued call's event has %zu bytes, not %zu: Qt is not the 5.15 this shim knows\n",
                     eventSize, kMetaCallEventSize);
        std::abort();
    }
    void **arguments = nullptr;
    int count = 0;
    std::memcpy(&arguments, bytes + kMetaCallArgumentsOffset, sizeof arguments);
    std::memcpy(&count, bytes + kMetaCallArgumentCountOffset, sizeof count);
    // The first is for a return value.
    for (int i = 1, used = 0; arguments && i < count && used < int(found.size()); ++i) {
        if (isHeapBlock(arguments[i]))
            found[std::size_t(used++)] = arguments[i];
    }
    return found;
}

// Runs on the receiver's thread before Qt delivers any event. A posted event
// is a heap block of its own; one sent from a frame or inside an object
// hands nothing over.
bool takeOverEvent(void **data)
{
    const auto *event = static_cast<const QEvent *>(data[1]);
    // Reading Qt's event is the shim's own business, not the program's.
    __tsan_ignore_thread_begin();
    const std::size_t size = event ? __sanitizer_get_allocated_size(event) : 0;
    std::array<const void *, 16> arguments{};
    if (size != 0 && event->type() == QEvent::MetaCall)
        arguments = queuedCallArguments(event, size);
    __tsan_ignore_thread_end();
    if (size == 0)
        return false;
    __tsan_acquire(const_cast<QEvent *>(event));
    for (const void *argument : arguments) {
        if (argument)
            __tsan_acquire(const_cast<void *>(argument));
    }
    return false; // Qt delivers the event as ever
}

[[maybe_unused]] const bool g_eventsTakenOver = QInternal::registerCallback(QInternal::EventNotifyCallback, &takeOverEvent);

// --- Copies for a queue, and the registry of types -----------------------------------

// The registered constructors and destructors, each behind a wrapper of its
// own: the meta-type system calls them with no word of which type they are
// for.
constexpr std::size_t kWrappers = 1024;
std::array<std::atomic<QMetaType::Constructor>, kWrappers> g_constructors;
std::array<std::atomic<QMetaType::Destructor>, kWrappers> g_destructors;

// A copy into a block of its own (as Qt makes one of a queued call's
// argument) hands itself over once it is made, what it allocated included:
// a receiver takes it over with the event. Any copy is checked as any code.
template <std::size_t Index>
void *wrappedConstructor(void *where, const void *copy)
{
    const QMetaType::Constructor construct = g_constructors[Index].load(std::memory_order_acquire);
    ++t_copying;
    void *made = construct(where, copy);
    --t_copying;
    if (copy && isHeapBlock(where))
        __tsan_release(where);
    return made;
}

// Whoever destroys such a copy takes it over first: Qt destroys a queued
// call's arguments also where the call is never delivered (its receiver or
// the receiver's thread went first), on whichever thread lets go of the
// event.
template <std::size_t Index>
void wrappedDestructor(void *where)
{
    const QMetaType::Destructor destruct = g_destructors[Index].load(std::memory_order_acquire);
    if (isHeapBlock(where))
        __tsan_acquire(where);
    destruct(where);
}

template <std::size_t... Index>
constexpr std::array<QMetaType::Constructor, kWrappers> makeConstructorWrappers(std::index_sequence<Index...>)
{
    return {{&wrappedConstructor<Index>...}};
}
template <std::size_t... Index>
constexpr std::array<QMetaType::Destructor, kWrappers> makeDestructorWrappers(std::index_sequence<Index...>)
{
    return {{&wrappedDestructor<Index>...}};
}
constexpr std::array<QMetaType::Constructor, kWrappers> kConstructorWrappers =
    makeConstructorWrappers(std::make_index_sequence<kWrappers>());
constexpr std::array<QMetaType::Destructor, kWrappers> kDestructorWrappers =
    makeDestructorWrappers(std::make_index_sequence<kWrappers>());

// One wrapper of each kind per registered type, the same for a type
// registered again.
std::pair<QMetaType::Constructor, QMetaType::Destructor> wrapped(QMetaType::Constructor constructor,
                                                                  QMetaType::Destructor destructor)
{
    static std::mutex mutex;
    static std::unordered_map<QMetaType::Constructor, std::size_t> used;
    if (!constructor || !destructor)
        return {constructor, destructor};
    std::lock_guard<std::mutex> locker(mutex);
    const auto found = used.find(constructor);
    if (found != used.end())
        return {kConstructorWrappers[found->second], kDestructorWrappers[found->second]};
    if (used.size() == kWrappers) {
        std::fprintf(stderr, "tsanqtshim: more than %zu meta-types; the others' queued copies are not handed over\n",
                     kWrappers);
        return {constructor, destructor};
    }
    const std::size_t index = used.size();
    g_constructors[index].store(constructor, std::memory_order_release);
    g_destructors[index].store(destructor, std::memory_order_release);
    used.emplace(constructor, index);
    return {kConstructorWrappers[index], kDestructorWrappers[index]};
}

} // namespace

// (QMetaType names an enumerator QByteArray: the class is ::QByteArray here.)
int QMetaType::registerNormalizedType(const ::QByteArray &normalizedTypeName, Destructor destructor,
                                      Constructor constructor, int size, QMetaType::TypeFlags flags,
                                      const QMetaObject *metaObject)
{
    QV_QT_DEFINITION(int (*)(const ::QByteArray &, Destructor, Constructor, int, QMetaType::TypeFlags,
                             const QMetaObject *),
                     "_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject");
    std::pair<Constructor, Destructor> wrappers;
    {
        const ShimOwnWork own;
        wrappers = wrapped(constructor, destructor);
    }
    const QtBookkeeping bookkeeping;
    return qt(normalizedTypeName, wrappers.second, wrappers.first, size, flags, metaObject);
}

// The rest of the registry of types, which Qt keeps under a lock of its own
// and which calls no code of ours.
int QMetaType::registerNormalizedTypedef(const ::QByteArray &normalizedTypeName, int aliasId)
{
    QV_QT_DEFINITION(int (*)(const ::QByteArray &, int), "_ZN9QMetaType25registerNormalizedTypedefERK10QByteArrayi");
    const QtBookkeeping bookkeeping;
    return qt(normalizedTypeName, aliasId);
}

int QMetaType::registerTypedef(const char *typeName, int aliasId)
{
    QV_QT_DEFINITION(int (*)(const char *, int), "_ZN9QMetaType15registerTypedefEPKci");
    const QtBookkeeping bookkeeping;
    return qt(typeName, aliasId);
}

bool QMetaType::unregisterType(int type)
{
    QV_QT_DEFINITION(bool (*)(int), "_ZN9QMetaType14unregisterTypeEi");
    const QtBookkeeping bookkeeping;
    return qt(type);
}

int QMetaType::type(const char *typeName)
{
    QV_QT_DEFINITION(int (*)(const char *), "_ZN9QMetaType4typeEPKc");
    const QtBookkeeping bookkeeping;
    return qt(typeName);
}

int QMetaType::type(const ::QByteArray &typeName)
{
    QV_QT_DEFINITION(int (*)(const ::QByteArray &), "_ZN9QMetaType4typeERK10QByteArray");
    const QtBookkeeping bookkeeping;
    return qt(typeName);
}

bool QMetaType::registerConverterFunction(const QtPrivate::AbstractConverterFunction *f, int from, int to)
{
    QV_QT_DEFINITION(bool (*)(const QtPrivate::AbstractConverterFunction *, int, int),
                     "_ZN9QMetaType25registerConverterFunctionEPKN9QtPrivate25AbstractConverterFunctionEii");
    const QtBookkeeping bookkeeping;
    return qt(f, from, to);
}

// --- Calls posted with a function object -------------------------------------------

namespace {

// Stands in for a function object Qt is given, to call once (a posted call)
// or on every emission (a connection). Each call takes over the making of
// the call (Qt publishes a connection, or posts a call, only once it is
// made), and a blocking caller takes over what the call did. Whoever
// destroys the function object does so after every call of it returned (Qt
// counts the calls' references to it): each call hands over as it returns,
// and the destruction takes over all of them.
class OrderedCall : public QtPrivate::QSlotObjectBase
{
public:
    OrderedCall(QtPrivate::QSlotObjectBase *call, const void *done)
        : QSlotObjectBase(&impl)
        , m_call(call)
        , m_done(done)
    {
        __tsan_release(&m_call);
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **arguments, bool *result)
    {
        auto *self = static_cast<OrderedCall *>(base);
        switch (which) {
        case Destroy:
            // Also where the call never ran (its receiver went first).
            __tsan_acquire(self);
            {
                const QtBookkeeping qtsOwnFunction;
                self->m_call->destroyIfLastRef();
            }
            delete self;
            break;
        case Call:
            __tsan_acquire(&self->m_call);
            {
                // A function object of Qt's (Qt's libraries connect
                // lambdas of their own) is Qt's code like any other.
                const QtBookkeeping qtsOwnFunction;
                self->m_call->call(receiver, arguments);
            }
            if (self->m_done)
                __tsan_release(const_cast<void *>(self->m_done));
            __tsan_release(self);
            break;
        case Compare:
            *result = self->m_call->compare(arguments);
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_call;
    const void *m_done;
};

} // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    QV_QT_DEFINITION(bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *),
                     "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    // The blocked caller's frame outlives the call: a channel of its own.
    char done = 0;
    auto *call = new OrderedCall(slot, type == Qt::BlockingQueuedConnection ? &done : nullptr);
    bool invoked = false;
    {
        const QtBookkeeping bookkeeping;
        invoked = qt(object, call, type, ret);
    }
    if (type == Qt::BlockingQueuedConnection)
        __tsan_acquire(&done);
    return invoked;
}

// A connection to a function object (a lambda, a member function) keeps it
// until the connection goes, on whichever thread lets go of it last.
QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal, const QObject *receiver,
                                             void **slot, QtPrivate::QSlotObjectBase *slotObj, Qt::ConnectionType type,
                                             const int *types, const QMetaObject *senderMetaObject)
{
    QV_QT_DEFINITION(QMetaObject::Connection (*)(const QObject *, void **, const QObject *, void **,
                                                 QtPrivate::QSlotObjectBase *, Qt::ConnectionType, const int *,
                                                 const QMetaObject *),
                     "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject");
    auto *call = slotObj ? new OrderedCall(slotObj, nullptr) : nullptr;
    const QtBookkeeping bookkeeping;
    return qt(sender, signal, receiver, slot, call, type, types, senderMetaObject);
}

// --- Signals, invoked methods and posted events -----------------------------------

namespace {

// Qt copies a QString or QByteArray argument for a queue inside its own
// library, sharing the poster's characters: whichever of the two holders lets
// go last frees them, ordered only by the reference count Qt drops out of the
// sanitizer's sight. A poster that lets go last (a log line built for the
// emit) would be reported against the receiver's reads. So the post gets
// copies of its own instead, made before the hand-over, and the shim lets go
// of them untracked: the poster's strings are never shared with a queue, and
// the queue's only other holder is the shim itself.
class DetachedArguments
{
public:
    DetachedArguments() = default;
    DetachedArguments(const DetachedArguments &) = delete;
    DetachedArguments &operator=(const DetachedArguments &) = delete;
    ~DetachedArguments()
    {
        __tsan_ignore_thread_begin();
        for (QString &string : m_strings)
            string = QString();
        for (::QByteArray &bytes : m_bytes)
            bytes = ::QByteArray();
        __tsan_ignore_thread_end();
    }

    // Points argument at a copy of its own when it is a string. A null one
    // stays as it is (nothing of it is freed, and a copy would be empty).
    void detach(int type, void *&argument)
    {
        if (!argument || m_used == kArguments)
            return;
        if (type == QMetaType::QString) {
            const auto *string = static_cast<const QString *>(argument);
            if (string->isNull())
                return;
            readAsPosted(string->constData(), std::size_t(string->size()) * sizeof(QChar));
            __tsan_ignore_thread_begin();
            m_strings[m_used] = QString(string->constData(), string->size());
            __tsan_ignore_thread_end();
            argument = &m_strings[m_used++];
        } else if (type == QMetaType::QByteArray) {
            const auto *bytes = static_cast<const ::QByteArray *>(argument);
            if (bytes->isNull())
                return;
            readAsPosted(bytes->constData(), std::size_t(bytes->size()));
            __tsan_ignore_thread_begin();
            m_bytes[m_used] = ::QByteArray(bytes->constData(), bytes->size());
            __tsan_ignore_thread_end();
            argument = &m_bytes[m_used++];
        }
    }

    void detach(QGenericArgument &argument)
    {
        void *data = argument.data();
        const char *name = argument.name();
        if (!name || !data)
            return;
        const int type = std::strcmp(name, "QString") == 0 ? int(QMetaType::QString)
            : std::strcmp(name, "QByteArray") == 0      ? int(QMetaType::QByteArray)
                                                        : int(QMetaType::UnknownType);
        detach(type, data);
        argument = QGenericArgument(name, data);
    }

private:
    // The poster's characters are read here as Qt would read them for the
    // receivers (checked); the copy itself is the queue's, made and freed
    // out of the sanitizer's sight like the rest of the post.
    static void readAsPosted(const void *characters, std::size_t size)
    {
        if (size != 0)
            __tsan_read_range(const_cast<void *>(characters), size);
    }

    static constexpr int kArguments = 10;
    std::array<QString, kArguments> m_strings;
    std::array<::QByteArray, kArguments> m_bytes;
    int m_used = 0;
};

// Which parameters of a signal are strings, one bit each from the first:
// asked of the meta-object once per signal and thread. Never freed: static
// objects may still emit on their way out, after a thread's own are gone.
unsigned stringParameters(const QMetaObject *metaObject, int localSignalIndex)
{
    const ShimOwnWork own;
    thread_local auto *known = new std::unordered_map<const QMetaObject *, std::vector<unsigned>>;
    std::vector<unsigned> &signalsOf = (*known)[metaObject];
    if (std::size_t(localSignalIndex) >= signalsOf.size())
        signalsOf.resize(std::size_t(localSignalIndex) + 1, ~0u);
    unsigned &mask = signalsOf[std::size_t(localSignalIndex)];
    if (mask == ~0u) {
        // A class's signals come first among its methods, in their order.
        const QMetaMethod signal = metaObject->method(metaObject->methodOffset() + localSignalIndex);
        mask = 0;
        for (int i = 0; i < signal.parameterCount() && i < 31; ++i) {
            const int type = signal.parameterType(i);
            if (type == QMetaType::QString || type == QMetaType::QByteArray)
                mask |= 1u << i;
        }
    }
    return mask;
}

} // namespace

void QMetaObject::activate(QObject *sender, const QMetaObject *metaObject, int localSignalIndex, void **argv)
{
    QV_QT_DEFINITION(void (*)(QObject *, const QMetaObject *, int, void **),
                     "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    // A queued receiver's event hands itself over as Qt makes it; receivers
    // called directly are checked as any code.
    const unsigned strings = argv ? stringParameters(metaObject, localSignalIndex) : 0u;
    if (strings == 0) {
        const QtBookkeeping bookkeeping;
        qt(sender, metaObject, localSignalIndex, argv);
        return;
    }
    // argv[0] is for a return value; the arguments follow.
    std::array<void *, 32> arguments{};
    std::array<int, 32> types{};
    int count = 0;
    {
        const ShimOwnWork own;
        const QMetaMethod signal = metaObject->method(metaObject->methodOffset() + localSignalIndex);
        count = std::min(signal.parameterCount() + 1, int(arguments.size()));
        for (int i = 0; i + 1 < count; ++i)
            types[std::size_t(i)] = (strings & (1u << i)) ? signal.parameterType(i) : int(QMetaType::UnknownType);
    }
    std::copy(argv, argv + count, arguments.begin());
    DetachedArguments detached;
    for (int i = 0; i + 1 < count; ++i)
        detached.detach(types[std::size_t(i)], arguments[std::size_t(i) + 1]);
    const QtBookkeeping bookkeeping;
    qt(sender, metaObject, localSignalIndex, arguments.data());
}

// The other two ways to emit, used inside Qt's other libraries (QML's
// signals among them).
void QMetaObject::activate(QObject *sender, int signalOffset, int localSignalIndex, void **argv)
{
    QV_QT_DEFINITION(void (*)(QObject *, int, int, void **), "_ZN11QMetaObject8activateEP7QObjectiiPPv");
    const QtBookkeeping bookkeeping;
    qt(sender, signalOffset, localSignalIndex, argv);
}

void QMetaObject::activate(QObject *sender, int signalIndex, void **argv)
{
    QV_QT_DEFINITION(void (*)(QObject *, int, void **), "_ZN11QMetaObject8activateEP7QObjectiPPv");
    const QtBookkeeping bookkeeping;
    qt(sender, signalIndex, argv);
}

bool QMetaObject::invokeMethod(QObject *obj, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    QV_QT_DEFINITION(bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                              QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                              QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                              QGenericArgument),
                     "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
                     "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    const bool posted = obj
        && (type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection
            || (type == Qt::AutoConnection && obj->thread() != QThread::currentThread()));
    if (!posted) {
        const QtBookkeeping bookkeeping;
        return qt(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
    }
    DetachedArguments detached;
    for (QGenericArgument *argument : {&val0, &val1, &val2, &val3, &val4, &val5, &val6, &val7, &val8, &val9})
        detached.detach(*argument);
    // The event and the arguments' copies hand themselves over as Qt makes
    // them.
    const QtBookkeeping bookkeeping;
    return qt(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    QV_QT_DEFINITION(void (*)(QObject *, QEvent *, int), "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (event)
        __tsan_release(event);
    const QtBookkeeping bookkeeping;
    qt(receiver, event, priority);
}

void QObject::deleteLater()
{
    QV_QT_DEFINITION(void (*)(QObject *), "_ZN7QObject11deleteLaterEv");
    // Qt allocates the event and posts it.
    const PostingInsideQt posting;
    const QtBookkeeping bookkeeping;
    qt(this);
}

// Asking a thread's event loops to end wakes its event dispatcher.
void QThread::exit(int returnCode)
{
    QV_QT_DEFINITION(void (*)(QThread *, int), "_ZN7QThread4exitEi");
    const QtBookkeeping bookkeeping;
    qt(this, returnCode);
}

void QThread::quit()
{
    QV_QT_DEFINITION(void (*)(QThread *), "_ZN7QThread4quitEv");
    const QtBookkeeping bookkeeping;
    qt(this);
}
