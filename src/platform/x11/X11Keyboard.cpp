#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/x11/KeyCodes.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Support.h"

namespace orvane::platform {

namespace {

using x11::ErrorTrap;
using SteadyClock = std::chrono::steady_clock;
using KeySet = std::bitset<256>; // by X keycode (8 to 255)

// How long a swallowable chord waits for the callback's verdict before it is passed on: a main loop that
// does not answer must not hold the user's keyboard.
constexpr auto kVerdictLimit = std::chrono::milliseconds(1000);
// How long a key this keyboard typed is expected back from the server (it comes within milliseconds).
constexpr auto kOwnKeyLifetime = std::chrono::milliseconds(1000);
// How long a call waits for the tap's thread to answer.
constexpr auto kTapReply = std::chrono::seconds(2);
// The longest pause between the paste chord's key-down and key-up that pasteChord accepts.
constexpr double kLongestGap = 1.0;

struct DisplayCloser {
    void operator()(Display* display) const
    {
        if (display)
            XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

KeySet keysDown(Display* display)
{
    char map[32] = {};
    XQueryKeymap(display, map);
    KeySet keys;
    for (unsigned code = 0; code < 256; ++code) {
        if (map[code / 8] & (1 << (code % 8)))
            keys.set(code);
    }
    return keys;
}

// What each X keycode means for key events, read from the server's modifier map. Modifiers become
// KeyFlag bits as the desktop names them: Shift, Control, Mod1 (Alt) option, Mod4 (Super) command. The
// eight modifier key positions carry their bit whatever the keymap makes of them, so right Option is
// right Option also where that key types AltGr.
struct KeyTable {
    std::array<std::uint64_t, 256> flags{};
    KeySet modifierKeys; // reported as flagsChanged
    KeySet liftable;     // modifiers that change what V types, lifted around a paste (no lock keys)
    std::array<std::vector<unsigned>, 8> rows;
    unsigned numLockMask = 0;

    static KeyTable read(Display* display)
    {
        KeyTable table;
        const std::pair<std::int64_t, std::uint64_t> positions[] = {
            {54, KeyFlag::command}, {55, KeyFlag::command}, {56, KeyFlag::shift},
            {60, KeyFlag::shift},   {58, KeyFlag::option},  {61, KeyFlag::option},
            {59, KeyFlag::control}, {62, KeyFlag::control}, {57, 0}, // Caps Lock: a modifier change without a bit
        };
        for (const auto& [virtualKey, flag] : positions) {
            if (auto code = x11KeycodeForVirtualKey(virtualKey); code && *code < 256) {
                table.flags[*code] |= flag;
                table.modifierKeys.set(*code);
            }
        }
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map)
            return table;
        constexpr std::uint64_t rowFlags[8] = {KeyFlag::shift,   0, KeyFlag::control, KeyFlag::option, 0, 0,
                                               KeyFlag::command, 0};
        // Shift, Lock, Control, Mod1 and Mod4 keys are modifier keys; Num Lock (Mod2) and AltGr (Mod5)
        // keys are ordinary ones to the system.
        constexpr bool reported[8] = {true, true, true, true, false, false, true, false};
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
                if (code == 0)
                    continue;
                table.rows[row].push_back(code);
                table.flags[code] |= rowFlags[row];
                if (reported[row])
                    table.modifierKeys.set(code);
                const KeySym symbol = XkbKeycodeToKeysym(display, code, 0, 0);
                if (symbol == XK_Num_Lock)
                    table.numLockMask = 1u << row;
                const bool lock = row == LockMapIndex || symbol == XK_Num_Lock || symbol == XK_Caps_Lock ||
                                  symbol == XK_Shift_Lock || symbol == XK_Scroll_Lock;
                if (!lock)
                    table.liftable.set(code);
            }
        }
        XFreeModifiermap(map);
        return table;
    }

    std::uint64_t flagsOf(const KeySet& down) const
    {
        std::uint64_t result = 0;
        for (unsigned code = 8; code < 256; ++code) {
            if (down.test(code))
                result |= flags[code];
        }
        return result;
    }
};

bool isXTestDevice(Display* display, int device)
{
    const Atom property = XInternAtom(display, "XTEST Device", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XIGetProperty(display, device, property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                     &remaining, &data) == Success &&
                       items > 0 && data && data[0] != 0;
    if (data)
        XFree(data);
    return found;
}

// The keys each kind of keyboard holds: the user's own keyboards, and the synthetic ones that XTest
// clients (this one and others) type through. `known` is false when the server could not tell.
struct HeldKeys {
    KeySet byUser;
    KeySet synthetic;
    bool known = false;
};

HeldKeys heldKeys(Display* display)
{
    HeldKeys held;
    ErrorTrap trap(display);
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    if (!devices)
        return held;
    held.known = true;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != IsXExtensionKeyboard)
            continue;
        XDevice* device = XOpenDevice(display, devices[i].id);
        if (!device)
            continue;
        KeySet& keys = isXTestDevice(display, static_cast<int>(devices[i].id)) ? held.synthetic : held.byUser;
        if (XDeviceState* state = XQueryDeviceState(display, device)) {
            auto* item = state->data;
            for (int c = 0; c < state->num_classes; ++c) {
                if (item->c_class == KeyClass) {
                    const auto* keyState = reinterpret_cast<const XKeyState*>(item);
                    for (unsigned code = 0; code < 256; ++code) {
                        if (keyState->keys[code / 8] & (1 << (code % 8)))
                            keys.set(code);
                    }
                }
                item = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(item) + item->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display, device);
    }
    XFreeDeviceList(devices);
    // A device that went away while it was read leaves the answer incomplete.
    held.known = trap.sync();
    return held;
}

// Key events this keyboard typed itself, expected back from the server so that the tap leaves them out.
// Registered on the main thread, consumed on the tap's thread.
class OwnKeys {
public:
    void expect(unsigned keycode, bool press)
    {
        std::lock_guard lock(m_mutex);
        m_expected.push_back({keycode, press, SteadyClock::now() + kOwnKeyLifetime});
    }

    bool consume(unsigned keycode, bool press)
    {
        std::lock_guard lock(m_mutex);
        const auto now = SteadyClock::now();
        std::erase_if(m_expected, [&](const Expected& e) { return e.until < now; });
        auto it = std::find_if(m_expected.begin(), m_expected.end(),
                               [&](const Expected& e) { return e.keycode == keycode && e.press == press; });
        if (it == m_expected.end())
            return false;
        m_expected.erase(it);
        return true;
    }

private:
    struct Expected {
        unsigned keycode;
        bool press;
        SteadyClock::time_point until;
    };
    std::mutex m_mutex;
    std::vector<Expected> m_expected;
};

// One press as the server stamps it: its raw event and the grab event it activates carry the same pair.
struct Stamp {
    unsigned keycode = 0;
    unsigned long time = 0;
    bool operator==(const Stamp&) const = default;
};

// The event tap: a connection and a thread of its own. The thread reads XInput2 raw key events from the
// root window (every key of every keyboard, without a grab), keeps the state of the keys, and posts each
// event to the main loop, where the callback runs. The swallowable chords are passive grabs in
// synchronous mode: when one is pressed the server holds the keyboard until the thread answers with the
// callback's verdict, then replays the key to the focused window (pass) or drops it (swallow). After a
// swallow the keyboard stays grabbed until the chord's key is released, and the events of that time come
// as core events. Every X request on the tap's connection is made on its thread; other threads hand it
// work through a queue.
class Tap : public std::enable_shared_from_this<Tap> {
public:
    Tap(std::shared_ptr<MainLoop> loop, std::shared_ptr<OwnKeys> own, Keyboard::Callback callback)
        : m_loop(std::move(loop)), m_own(std::move(own)), m_callback(std::move(callback))
    {}

    ~Tap()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            wake();
            m_thread.join();
        }
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Main thread. False when the display cannot be reached or lacks XInput2 or XTest.
    bool start()
    {
        m_display.reset(XOpenDisplay(nullptr));
        Display* display = m_display.get();
        if (!display || !x11::hasInputExtensions(display))
            return false;
        int event = 0, error = 0;
        if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error))
            return false;
        m_root = DefaultRootWindow(display);
        {
            ErrorTrap trap(display);
            unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(raw, XI_RawKeyPress);
            XISetMask(raw, XI_RawKeyRelease);
            unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(hierarchy, XI_HierarchyChanged);
            XIEventMask masks[] = {{XIAllMasterDevices, static_cast<int>(sizeof raw), raw},
                                   {XIAllDevices, static_cast<int>(sizeof hierarchy), hierarchy}};
            XISelectEvents(display, m_root, masks, 2);
            // Auto-repeat under a grab then comes as presses alone, not as release-press pairs.
            Bool detectable = False;
            XkbSetDetectableAutoRepeat(display, True, &detectable);
            m_keys = KeyTable::read(display);
            readDevices();
            m_down = keysDown(display);
            if (!trap.sync())
                return false;
        }
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // Main thread.
    void setCallback(Keyboard::Callback callback) { m_callback = std::move(callback); }

    std::vector<KeyChord> setGrabs(std::vector<KeyChord> chords)
    {
        auto failed = ask<std::vector<KeyChord>>([this, chords] { return grab(chords); });
        return failed ? *failed : chords;
    }

    // Ends a grab that holds the keyboard (after a swallowed chord whose key is still down), so that keys
    // typed now reach the focused window.
    void releaseKeyboard()
    {
        ask<bool>([this] {
            if (m_frozen)
                answer(false);
            if (m_grabbedKey) {
                XUngrabKeyboard(m_display.get(), CurrentTime);
                m_grabbedKey.reset();
            }
            XSync(m_display.get(), False);
            return true;
        });
    }

private:
    struct Grab {
        KeyChord chord;
        unsigned keycode;
        unsigned mask;
    };
    struct Frozen {
        Stamp stamp;
        SteadyClock::time_point since;
    };

    // ---- main thread

    void dispatch(const KeyEvent& event, std::optional<Stamp> activation)
    {
        // A copy: the callback may install another one while it runs.
        const Keyboard::Callback callback = m_callback;
        const KeyVerdict verdict = callback ? callback(event) : KeyVerdict::pass;
        if (activation) {
            submit(
                [this, stamp = *activation, swallow = verdict == KeyVerdict::swallow] { onVerdict(stamp, swallow); });
        }
    }

    // ---- any thread

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void submit(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
        }
        wake();
    }

    template <class T> std::optional<T> ask(std::function<T()> work)
    {
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        submit([promise, work = std::move(work)] { promise->set_value(work()); });
        if (future.wait_for(kTapReply) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

    // ---- the tap's thread

    void run()
    {
        Display* display = m_display.get();
        const int connection = ConnectionNumber(display);
        for (;;) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
                work.swap(m_work);
            }
            for (auto& item : work)
                item();
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
            }
            if (m_frozen && SteadyClock::now() - m_frozen->since >= kVerdictLimit)
                answer(false);
            XFlush(display);
            {
                std::lock_guard lock(m_mutex);
                if (m_stop || !m_work.empty())
                    continue;
            }
            if (XEventsQueued(display, QueuedAlready) > 0)
                continue;
            int timeout = -1;
            if (m_frozen) {
                const auto left = m_frozen->since + kVerdictLimit - SteadyClock::now();
                timeout = static_cast<int>(
                    std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
            }
            pollfd fds[2] = {{connection, POLLIN, 0}, {m_wake, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
            }
        }
        // A held-back key is not lost with the tap.
        if (m_frozen)
            answer(false);
        ungrabAll();
        XSync(display, False);
    }

    void handle(XEvent& event)
    {
        Display* display = m_display.get();
        if (event.type == GenericEvent && event.xcookie.extension == m_xiOpcode) {
            if (!XGetEventData(display, &event.xcookie))
                return;
            const int type = event.xcookie.evtype;
            if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                onRawKey(static_cast<unsigned>(raw->detail), type == XI_RawKeyPress, raw->time,
                         m_xtestDevices.count(raw->sourceid) > 0);
            } else if (type == XI_HierarchyChanged) {
                readDevices();
            }
            XFreeEventData(display, &event.xcookie);
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            onGrabbedKey(event.xkey);
        } else if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer)
                m_keys = KeyTable::read(display);
        }
    }

    void readDevices()
    {
        Display* display = m_display.get();
        ErrorTrap trap(display);
        m_xtestDevices.clear();
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
        for (int i = 0; devices && i < count; ++i) {
            if (devices[i].use == XISlaveKeyboard && isXTestDevice(display, devices[i].deviceid))
                m_xtestDevices.insert(devices[i].deviceid);
        }
        if (devices)
            XIFreeDeviceInfo(devices);
    }

    std::optional<KeyEvent> makeEvent(unsigned keycode, bool press, bool repeat) const
    {
        const auto virtualKey = virtualKeyForX11Keycode(keycode);
        if (!virtualKey)
            return std::nullopt;
        KeyEvent event;
        event.type = m_keys.modifierKeys.test(keycode) ? KeyEvent::Type::flagsChanged
                     : press                           ? KeyEvent::Type::keyDown
                                                       : KeyEvent::Type::keyUp;
        event.keyCode = *virtualKey;
        event.flags = m_keys.flagsOf(m_down);
        event.isRepeat = repeat;
        event.isDown = press && event.type == KeyEvent::Type::flagsChanged;
        return event;
    }

    void post(const KeyEvent& event, std::optional<Stamp> activation)
    {
        m_loop->post([weak = weak_from_this(), event, activation] {
            if (auto tap = weak.lock())
                tap->dispatch(event, activation);
        });
    }

    bool isGrabbed(unsigned keycode) const
    {
        return std::any_of(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.keycode == keycode; });
    }

    template <class T> static void remember(std::deque<T>& list, T item)
    {
        list.push_back(std::move(item));
        while (list.size() > 32)
            list.pop_front();
    }

    // Raw events reach this client whenever it holds no grab of the keyboard.
    void onRawKey(unsigned keycode, bool press, unsigned long time, bool synthetic)
    {
        if (keycode >= 256)
            return;
        const bool own = synthetic && m_own->consume(keycode, press);
        m_down.set(keycode, press);
        if (own) {
            if (press && isGrabbed(keycode))
                remember(m_ownPresses, Stamp{keycode, time});
            return;
        }
        const auto event = makeEvent(keycode, press, false);
        if (!event)
            return;
        // A press of a grabbed key may have activated one of the grabs: its verdict is wanted back.
        std::optional<Stamp> activation;
        if (press && isGrabbed(keycode)) {
            activation = Stamp{keycode, time};
            remember(m_awaiting, *activation);
        }
        post(*event, activation);
    }

    // Core key events reach this client only through its grabs.
    void onGrabbedKey(const XKeyEvent& key)
    {
        const unsigned keycode = key.keycode;
        const bool press = key.type == KeyPress;
        if (keycode >= 256)
            return;
        if (press && !m_grabbedKey && !m_frozen) {
            // A swallowable chord went down and the server holds the keyboard until it is answered.
            const Stamp stamp{keycode, key.time};
            m_frozen = Frozen{stamp, SteadyClock::now()};
            if (std::find(m_ownPresses.begin(), m_ownPresses.end(), stamp) != m_ownPresses.end()) {
                answer(false);
                return;
            }
            auto verdict = std::find_if(m_verdicts.begin(), m_verdicts.end(),
                                        [&](const auto& entry) { return entry.first == stamp; });
            if (verdict != m_verdicts.end()) {
                const bool swallow = verdict->second;
                m_verdicts.erase(verdict);
                answer(swallow);
                return;
            }
            if (std::find(m_awaiting.begin(), m_awaiting.end(), stamp) == m_awaiting.end()) {
                // Its raw event was not heard: the press is reported from here.
                m_down.set(keycode);
                if (auto event = makeEvent(keycode, true, false)) {
                    remember(m_awaiting, stamp);
                    post(*event, stamp);
                } else {
                    answer(false);
                }
            }
            return;
        }
        if (!m_grabbedKey)
            return;
        // The keyboard is this client's after a swallowed chord, until the chord's key goes up.
        const bool own = m_own->consume(keycode, press);
        const bool repeat = press && m_down.test(keycode);
        m_down.set(keycode, press);
        if (!press && keycode == *m_grabbedKey)
            m_grabbedKey.reset();
        if (own)
            return;
        if (auto event = makeEvent(keycode, press, repeat))
            post(*event, std::nullopt);
    }

    void onVerdict(Stamp stamp, bool swallow)
    {
        std::erase(m_awaiting, stamp);
        if (m_frozen && m_frozen->stamp == stamp)
            answer(swallow);
        else
            remember(m_verdicts, std::pair{stamp, swallow});
    }

    // Lets the held-back key go: to the focused window, or nowhere.
    void answer(bool swallow)
    {
        Display* display = m_display.get();
        XAllowEvents(display, swallow ? AsyncKeyboard : ReplayKeyboard, CurrentTime);
        if (swallow)
            m_grabbedKey = m_frozen->stamp.keycode;
        std::erase(m_awaiting, m_frozen->stamp);
        m_frozen.reset();
        XFlush(display);
    }

    std::vector<unsigned> lockVariants() const
    {
        std::set<unsigned> variants = {0u, static_cast<unsigned>(LockMask), m_keys.numLockMask,
                                       LockMask | m_keys.numLockMask};
        return {variants.begin(), variants.end()};
    }

    void ungrab(const Grab& grab)
    {
        for (unsigned variant : lockVariants())
            XUngrabKey(m_display.get(), static_cast<int>(grab.keycode), grab.mask | variant, m_root);
    }

    void ungrabAll()
    {
        ErrorTrap trap(m_display.get());
        for (const auto& grab : m_grabs)
            ungrab(grab);
        m_grabs.clear();
    }

    // Grabs exactly these chords, with Caps Lock and Num Lock in every state, and gives up the others.
    std::vector<KeyChord> grab(const std::vector<KeyChord>& chords)
    {
        Display* display = m_display.get();
        ungrabAll();
        std::vector<KeyChord> failed;
        struct Attempt {
            Grab grab;
            unsigned long from, to;
        };
        std::vector<Attempt> attempts;
        ErrorTrap trap(display);
        for (const auto& chord : chords) {
            const auto keycode = x11KeycodeForVirtualKey(chord.keyCode);
            const auto mask = x11StateForKeyFlags(chord.modifiers);
            if (!keycode || *keycode >= 256 || !mask) {
                failed.push_back(chord);
                continue;
            }
            if (std::any_of(attempts.begin(), attempts.end(), [&](const Attempt& a) { return a.grab.chord == chord; }))
                continue;
            Attempt attempt{{chord, *keycode, *mask}, x11::requestSerial(display), 0};
            for (unsigned variant : lockVariants())
                XGrabKey(display, static_cast<int>(*keycode), *mask | variant, m_root, False, GrabModeAsync,
                         GrabModeSync);
            attempt.to = x11::requestSerial(display);
            attempts.push_back(attempt);
        }
        trap.sync();
        for (const auto& attempt : attempts) {
            if (trap.failedBetween(attempt.from, attempt.to)) {
                // Another client holds this chord (in one lock state at least): give up the rest of it too.
                ungrab(attempt.grab);
                failed.push_back(attempt.grab.chord);
            } else {
                m_grabs.push_back(attempt.grab);
            }
        }
        trap.sync();
        return failed;
    }

    // Set at construction, or only by the main thread.
    const std::shared_ptr<MainLoop> m_loop;
    const std::shared_ptr<OwnKeys> m_own;
    Keyboard::Callback m_callback;
    std::thread m_thread;
    int m_wake = -1;

    std::mutex m_mutex;
    std::vector<std::function<void()>> m_work;
    bool m_stop = false;

    // The tap's thread only (after start()).
    DisplayPtr m_display;
    Window m_root = None;
    int m_xiOpcode = 0;
    KeyTable m_keys;
    KeySet m_down;
    std::set<int> m_xtestDevices;
    std::vector<Grab> m_grabs;
    std::deque<Stamp> m_awaiting;                  // presses of grabbed keys posted, verdict not back
    std::deque<std::pair<Stamp, bool>> m_verdicts; // verdicts back before their grab event
    std::deque<Stamp> m_ownPresses;                // this keyboard's own presses of grabbed keys
    std::optional<Frozen> m_frozen;                // the press the server holds back
    std::optional<unsigned> m_grabbedKey;          // the keyboard is grabbed until this key goes up
};

// Synthetic keys and key state go through a connection of their own, used on the main thread.
class X11Keyboard final : public Keyboard {
public:
    explicit X11Keyboard(std::shared_ptr<MainLoop> loop) : m_loop(std::move(loop)) {}

    bool install(Callback callback) override
    {
        if (m_tap) {
            m_tap->setCallback(std::move(callback));
            return true;
        }
        auto tap = std::make_shared<Tap>(m_loop, m_own, std::move(callback));
        if (!tap->start())
            return false;
        m_tap = std::move(tap);
        return true;
    }

    void uninstall() override { m_tap.reset(); }
    bool isInstalled() const override { return m_tap != nullptr; }

    std::vector<KeyChord> setSwallowable(std::vector<KeyChord> chords) override
    {
        if (!m_tap)
            return chords;
        return m_tap->setGrabs(std::move(chords));
    }

    bool isTrusted() override
    {
        Display* d = display();
        return d && x11::hasInputExtensions(d);
    }

    std::uint64_t modifierFlags() override
    {
        Display* d = display();
        if (!d)
            return 0;
        ErrorTrap trap(d);
        return KeyTable::read(d).flagsOf(keysDown(d));
    }

    bool isKeyDown(std::int64_t keyCode) override
    {
        const auto keycode = x11KeycodeForVirtualKey(keyCode);
        Display* d = display();
        if (!keycode || *keycode >= 256 || !d)
            return false;
        ErrorTrap trap(d);
        return keysDown(d).test(*keycode);
    }

    bool postKey(std::int64_t keyCode, bool down, std::uint64_t flags) override
    {
        const auto keycode = x11KeycodeForVirtualKey(keyCode);
        if (!keycode || *keycode >= 256 || (flags & ~KeyFlag::mask) || !canType())
            return false;
        Display* d = display();
        const KeyTable keys = KeyTable::read(d);
        ErrorTrap trap(d);
        if (!down) {
            type(*keycode, false);
            auto pressed = m_postedModifiers.find(keyCode);
            if (pressed != m_postedModifiers.end()) {
                for (auto it = pressed->second.rbegin(); it != pressed->second.rend(); ++it)
                    type(*it, false);
                m_postedModifiers.erase(pressed);
            }
            return trap.sync();
        }
        // Modifiers the user already holds are not pressed again, and so not released with the key.
        const std::uint64_t held = keys.flagsOf(keysDown(d));
        std::vector<unsigned> pressed;
        bool ok = true;
        for (std::uint64_t bit : {KeyFlag::control, KeyFlag::option, KeyFlag::shift, KeyFlag::command}) {
            if (!(flags & bit) || (held & bit))
                continue;
            const auto modifier = modifierKey(d, keys, bit);
            if (!modifier) {
                ok = false;
                break;
            }
            type(*modifier, true);
            pressed.push_back(*modifier);
        }
        if (ok) {
            type(*keycode, true);
            ok = trap.sync();
            if (ok) {
                m_postedModifiers[keyCode] = pressed;
                return true;
            }
            type(*keycode, false);
        }
        for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
            type(*it, false);
        trap.sync();
        return false;
    }

    NativeKey translate(std::uint32_t nativeCode, std::uint32_t nativeState) const override
    {
        NativeKey key;
        if (nativeCode != 0)
            key.keyCode = virtualKeyForX11Keycode(nativeCode);
        key.flags = keyFlagsForX11State(nativeState);
        return key;
    }

    bool pasteChord(const std::string& windowClass, double gapSeconds) override
    {
        if (!std::isfinite(gapSeconds) || gapSeconds < 0 || gapSeconds > kLongestGap || !canType())
            return false;
        Display* d = display();
        if (m_tap)
            m_tap->releaseKeyboard();
        const KeyTable keys = KeyTable::read(d);
        std::vector<unsigned> chord;
        const auto control = modifierKey(d, keys, KeyFlag::control);
        const auto shift = modifierKey(d, keys, KeyFlag::shift);
        const auto v = letterV(d);
        if (!control || !v || (isTerminalWindowClass(windowClass) && !shift))
            return false;
        chord.push_back(*control);
        if (isTerminalWindowClass(windowClass))
            chord.push_back(*shift);
        chord.push_back(*v);

        const HeldKeys before = heldKeys(d);
        ErrorTrap trap(d);
        const KeySet lifted = keysDown(d) & keys.liftable;
        for (unsigned code = 8; code < 256; ++code) {
            if (lifted.test(code))
                type(code, false);
        }
        for (unsigned code : chord)
            type(code, true);
        bool ok = trap.sync();
        if (ok)
            std::this_thread::sleep_for(std::chrono::duration<double>(gapSeconds));
        // Released also after a failure: a key that did go down must not stay down.
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            type(*it, false);
        ok = trap.sync() && ok;

        // The user's modifiers go down again if the user still holds them. A key a synthetic keyboard held
        // (another tool's) is pressed again too: that tool will release it itself.
        const HeldKeys after = heldKeys(d);
        for (unsigned code = 8; code < 256; ++code) {
            if (lifted.test(code) && (!after.known || after.byUser.test(code) || before.synthetic.test(code)))
                type(code, true);
        }
        return trap.sync() && ok;
    }

private:
    Display* display()
    {
        if (!m_display) {
            m_display.reset(XOpenDisplay(nullptr));
            m_canType = m_display && x11::hasInputExtensions(m_display.get());
        }
        return m_display.get();
    }

    bool canType() { return display() && m_canType; }

    void type(unsigned keycode, bool down)
    {
        m_own->expect(keycode, down);
        XTestFakeKeyEvent(m_display.get(), keycode, down ? True : False, CurrentTime);
    }

    // The left-hand key of a modifier (Control_L for control), or another key of its modifier row.
    static std::optional<unsigned> modifierKey(Display* display, const KeyTable& keys, std::uint64_t flag)
    {
        KeySym symbol = NoSymbol;
        int row = 0;
        if (flag == KeyFlag::control) {
            symbol = XK_Control_L;
            row = ControlMapIndex;
        } else if (flag == KeyFlag::shift) {
            symbol = XK_Shift_L;
            row = ShiftMapIndex;
        } else if (flag == KeyFlag::option) {
            symbol = XK_Alt_L;
            row = Mod1MapIndex;
        } else {
            symbol = XK_Super_L;
            row = Mod4MapIndex;
        }
        const auto& inRow = keys.rows[static_cast<std::size_t>(row)];
        const unsigned code = XKeysymToKeycode(display, symbol);
        if (code != 0 && std::find(inRow.begin(), inRow.end(), code) != inRow.end())
            return code;
        if (!inRow.empty())
            return inRow.front();
        return std::nullopt;
    }

    // The key that types "v" in the keymap, so that the chord is Control+V also in layouts that move the
    // letter; the V key position where no key types it (the applications then match by position).
    static std::optional<unsigned> letterV(Display* display)
    {
        if (const unsigned code = XKeysymToKeycode(display, XK_v); code != 0)
            return code;
        return x11KeycodeForVirtualKey(9);
    }

    const std::shared_ptr<MainLoop> m_loop;
    const std::shared_ptr<OwnKeys> m_own = std::make_shared<OwnKeys>();
    std::shared_ptr<Tap> m_tap;
    DisplayPtr m_display;
    bool m_canType = false;
    std::map<std::int64_t, std::vector<unsigned>> m_postedModifiers;
};

} // namespace

bool isTerminalWindowClass(std::string_view windowClass)
{
    std::string name(windowClass);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (name.empty())
        return false;
    static const std::set<std::string, std::less<>> kTerminals = {
        "alacritty",
        "com.gexperts.tilix",
        "foot",
        "footclient",
        "guake",
        "kgx",
        "kitty",
        "konsole",
        "org.gnome.console",
        "sakura",
        "st",
        "st-256color",
        "terminator",
        "terminology",
        "tilda",
        "tilix",
        "yakuake",
    };
    if (kTerminals.count(name))
        return true;
    // xterm, uxterm, wezterm, mlterm, cool-retro-term; gnome-terminal, xfce4-terminal, lxterminal;
    // rxvt, urxvt.
    return name.find("terminal") != std::string::npos || name.ends_with("term") || name.ends_with("rxvt");
}

std::shared_ptr<Keyboard> makeX11Keyboard(std::shared_ptr<MainLoop> mainLoop)
{
    return std::make_shared<X11Keyboard>(std::move(mainLoop));
}

} // namespace orvane::platform
