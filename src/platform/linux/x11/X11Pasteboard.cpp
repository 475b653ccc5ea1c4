/*
 * Reads, offers and watches the X clipboard through one connection and one hidden window. Callers'
 * threads send requests and wait, while the event thread handles what the display sends: it counts
 * ownership changes, completes stamps, and serves other programs from the current Offer. Reads go
 * through SelectionConversions, which is fed by the same event thread. A stamp is the meeting
 * point of the two sides: a caller changes a property and waits until the event thread has seen
 * it. Each group of shared state has its own mutex, and the offer's also guards the incremental
 * transfers.
 */
#include "platform/linux/x11/SelectionConversion.h"
#include "platform/linux/x11/SelectionText.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Windows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <string.h>
#include <xcb/xfixes.h>

namespace nerevo::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
using namespace std::chrono_literals;

// The clipboard's targets that have a type identifier of their own; every other target is its
// own identifier.
constexpr std::pair<std::string_view, std::string_view> kTypeOfTarget[] = {
    {"UTF8_STRING", pasteboard_type::utf8PlainText},
    {"STRING", pasteboard_type::plainText},
    {"text/html", pasteboard_type::html},
    {"text/uri-list", pasteboard_type::fileURL},
    {"image/png", "public.png"},
    {"image/tiff", "public.tiff"},
    {"image/jpeg", "public.jpeg"},
    {"image/jp2", "public.jpeg-2000"},
    {"image/heic", "public.heic"},
    {"image/heif", "public.heif"},
    {"image/avif", "public.avif"},
    {"image/gif", "com.compuserve.gif"},
    {"image/webp", "org.webmproject.webp"},
    {"image/bmp", "public.bmp"},
    {"image/x-bmp", "com.microsoft.bmp"},
    {"image/x-icns", "com.apple.icns"},
    {"image/x-pict", "com.apple.pict"},
};

// Targets about the selection rather than of its content.
constexpr std::string_view kMetaTargets[] = {"TARGETS",         "MULTIPLE", "TIMESTAMP",
                                             "SAVE_TARGETS",    "DELETE",   "INSERT_SELECTION",
                                             "INSERT_PROPERTY", "TEXT"};

// The result is what callers see as a type: "image/png" becomes "public.png", while a target not
// in the table, such as "image/svg+xml", passes through unchanged.
std::string typeOfTarget(std::string_view target) {
    for (const auto& [name, type] : kTypeOfTarget) {
        if (name == target) {
            return std::string(type);
        }
    }
    return std::string(target);
}

// The inverse of typeOfTarget, over the same table. A type listed twice would give its first
// target, so the order of the table would then matter.
std::string targetOfType(std::string_view type) {
    for (const auto& [name, mapped] : kTypeOfTarget) {
        if (mapped == type) {
            return std::string(name);
        }
    }
    return std::string(type);
}

// Takes a target, not a type: a caller holding a type must map it with targetOfType first.
bool isMetaTarget(std::string_view target) {
    return std::find(std::begin(kMetaTargets), std::end(kMetaTargets), target) !=
           std::end(kMetaTargets);
}

// Turns a timeout into a fixed point in time, so that several waits in a row can share one
// allowance instead of each starting it anew.
Deadline after(Duration timeout) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
}

// What this program offers, wiped from memory when the last holder lets go.
struct Offer {
    // The server time at which the clipboard was taken. Requests stamped earlier than this are
    // refused in serve().
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    // Content targets only, each with its complete bytes. TARGETS, TIMESTAMP and MULTIPLE are
    // answered by the serving code and have no entry here.
    std::vector<std::pair<xcb_atom_t, std::string>> targets;
    Offer() = default;
    // Not copyable, so holders share one set of bytes through a shared_ptr, and the wipe happens
    // when the last of them goes.
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;
    ~Offer() {
        for (auto& [target, bytes] : targets) {
            // explicit_bzero rather than memset, because a compiler may drop a plain write to
            // memory that is about to be freed.
            explicit_bzero(bytes.data(), bytes.size());
        }
    }
    // The pointer returned points into this offer and is valid only while the offer lives. With a
    // target listed twice, the first entry wins.
    const std::string* find(xcb_atom_t target) const {
        for (const auto& [atom, bytes] : targets) {
            if (atom == target) {
                return &bytes;
            }
        }
        return nullptr;
    }
};

// An incremental transfer of one target to a requestor, driven by its deletions.
struct Outgoing {
    // Keeps the bytes alive: a transfer goes on with the content it began with even after the
    // offer is replaced or the clipboard is lost.
    std::shared_ptr<const Offer> offer;
    // Points into the offer above, so the two must be kept together.
    const std::string* bytes;
    xcb_atom_t target;
    // Bytes already written to the requestor's property, and so the offset of the next chunk. It
    // never passes the size of the bytes.
    std::size_t sent = 0;
    Deadline lastActivity;
};

// Once connected, the object has a running event thread that calls into it, so construction and
// destruction follow a strict order. Methods that wait for a stamp or a conversion must not be
// called on that thread: it is the one that would end their wait, so they would only run into
// their timeout.
class X11Pasteboard final : public Pasteboard {
public:
    X11Pasteboard()
        : connection_(X11Connection::open()) {
        // Without a display the object still exists. Every public method tests usable() or touches
        // only the count, so none of them reaches the null connection.
        if (!connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        xfixesEvent_ = xfixesFirstEvent(c);
        clipboard_ = internAtom(c, "CLIPBOARD");
        targets_ = internAtom(c, "TARGETS");
        timestamp_ = internAtom(c, "TIMESTAMP");
        multiple_ = internAtom(c, "MULTIPLE");
        atomPair_ = internAtom(c, "ATOM_PAIR");
        incr_ = internAtom(c, "INCR");
        manager_ = internAtom(c, "CLIPBOARD_MANAGER");
        saveTargets_ = internAtom(c, "SAVE_TARGETS");
        stamp_ = internAtom(c, "_NEREVO_STAMP");
        saved_ = internAtom(c, "_NEREVO_SAVED");
        // Larger targets go incrementally, in chunks well inside the request size.
        chunk_ = std::min<std::size_t>(256 * 1024,
                                       std::size_t(xcb_get_maximum_request_length(c)) * 4 / 2);
        // A window that is never mapped. It owns the selection, receives the requests for it, and
        // carries the stamp property, which is why it listens for property changes.
        window_ = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, 0, window_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        if (xfixesEvent_) {
            // The owner changes reported here include this program's own, so write() and clear()
            // raise the change count just as another program's copy does.
            xcb_xfixes_select_selection_input(
                c, window_, clipboard_,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        xcb_flush(c);
        // Made before the event thread, since handle() passes each event to it and may run as soon
        // as the thread exists.
        conversions_ = std::make_unique<SelectionConversions>(*connection_);
        events_ = std::make_unique<X11EventThread>(
            *connection_, [this](xcb_generic_event_t* event) { handle(event); });
    }

    ~X11Pasteboard() override {
        if (!connection_) {
            return;
        }
        // Must come first: the manager fetches the content by selection requests, which only the
        // running event thread can serve. The thread is ended next, before the state it works on
        // is taken apart.
        handOverToManager();
        events_.reset();
        {
            std::lock_guard lock(offerMutex_);
            offer_.reset();
            outgoing_.clear();
        }
        xcb_destroy_window(connection_->get(), window_);
        xcb_flush(connection_->get());
    }

    std::int64_t changeCount() override {
        // The wait lets changes already known to the server reach the count. If it runs out, the
        // count is returned as it stands.
        if (usable()) {
            stamp(after(kReadTimeout));
        }
        return count_.load();
    }

    std::int64_t changeCountSoFar() override { return count_.load(); }

    CancelToken observeChanges(Task onChange) override {
        if (!usable()) {
            return {};
        }
        auto token = CancelToken::make();
        std::lock_guard lock(observersMutex_);
        // Cancelled observers are removed only here. Until then they stay in the list, and
        // tellObservers() skips them.
        std::erase_if(observers_, [](const auto& o) { return o.first.isCancelled(); });
        observers_.emplace_back(token, std::make_shared<const Task>(std::move(onChange)));
        return token;
    }

    // Null means that no answer could be had in time, or that the clipboard is unusable. An empty
    // list means that the owner answered, or that there is none, but no type could be read.
    std::optional<std::vector<std::string>> types(Duration timeout) override {
        if (!usable() || ownerIsSilent()) {
            return std::nullopt;
        }
        const auto answer = convert(targets_, 16 * 1024, after(timeout));
        if (answer.status == SelectionConversions::Status::timedOut) {
            return std::nullopt;
        }
        std::vector<std::string> types;
        if (answer.status != SelectionConversions::Status::ok || answer.type != XCB_ATOM_ATOM) {
            return types; // nothing offered, or nothing this program can name
        }
        // Atoms are 32 bits wide, so 12 bytes make three of them. The division drops an incomplete
        // atom at the end.
        std::vector<xcb_atom_t> atoms(answer.bytes.size() / 4);
        if (!atoms.empty()) {
            std::memcpy(atoms.data(), answer.bytes.data(), atoms.size() * 4);
        }
        for (const std::string& name : atomNames(atoms)) {
            if (name.empty() || isMetaTarget(name)) {
                continue;
            }
            std::string type = typeOfTarget(name);
            // Two targets can map to one type: an owner listing both "image/png" and "public.png"
            // gives "public.png" once, at the place of the first.
            if (std::find(types.begin(), types.end(), type) == types.end()) {
                types.push_back(std::move(type));
            }
        }
        return types;
    }

    PasteboardData data(std::string_view type, std::size_t maxBytes, Duration timeout) override {
        using Status = SelectionConversions::Status;
        if (!usable()) {
            return {PasteboardStatus::unavailable, {}};
        }
        if (ownerIsSilent()) {
            return {PasteboardStatus::timedOut, {}};
        }
        // Looks the atom up without creating it. If the server doesn't know the name, no owner can
        // have offered it, and the answer is missing without asking the owner.
        const xcb_atom_t target = existingAtom(targetOfType(type));
        if (target == XCB_ATOM_NONE || isMetaTarget(targetOfType(type))) {
            return {PasteboardStatus::missing, {}};
        }
        auto answer = convert(target, maxBytes, after(timeout));
        switch (answer.status) {
        case Status::ok:
            return {PasteboardStatus::ok, std::move(answer.bytes)};
        case Status::tooLarge:
            return {PasteboardStatus::tooLarge, {}};
        case Status::timedOut:
            return {PasteboardStatus::timedOut, {}};
        case Status::refused:
            break;
        }
        return {PasteboardStatus::missing, {}};
    }

    // Unlike data(), which refuses content over the limit, this returns the beginning of a text
    // that is too long.
    std::optional<std::string> string(std::string_view type, std::size_t maxBytes,
                                      Duration timeout) override {
        if (!usable() || ownerIsSilent()) {
            return std::nullopt;
        }
        const xcb_atom_t target = existingAtom(targetOfType(type));
        if (target == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        // A cut character's rest, or a byte order mark, included.
        const std::size_t limit = std::min(maxBytes, SIZE_MAX - 8) + 4;
        const auto answer = conversions_->convert(
            clipboard_, target, limit, SelectionConversions::OverLimit::cut, after(timeout));
        noteSilence(answer.status);
        // tooLarge counts as success here, since the bytes were cut rather than refused.
        if (answer.status != SelectionConversions::Status::ok &&
            answer.status != SelectionConversions::Status::tooLarge) {
            return std::nullopt;
        }
        const std::string& bytes = answer.bytes;
        // Tested before the byte order marks: in Latin-1, FF FE are two ordinary characters, so
        // such a text must not be taken for UTF-16.
        if (type == pasteboard_type::plainText) {
            return selectionTextFromLatin1(bytes, maxBytes);
        }
        if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
            return selectionTextFromUtf16(bytes, maxBytes);
        }
        return selectionTextFromUtf8(bytes, maxBytes);
    }

    bool clear() override {
        if (!usable()) {
            return false;
        }
        // Giving up or taking a selection needs a real server time, so that the server can order
        // it against the changes of other programs. Without one, nothing is changed.
        const auto time = stamp(after(kReadTimeout));
        if (!time) {
            return false;
        }
        {
            std::lock_guard lock(offerMutex_);
            offer_.reset();
        }
        xcb_set_selection_owner(connection_->get(), XCB_NONE, clipboard_, *time);
        stamp(after(kReadTimeout)); // so that the next count has the change
        return true;
    }

    bool write(const std::vector<PasteboardItem>& items) override {
        if (items.empty()) {
            return clear();
        }
        if (!usable()) {
            return false;
        }
        // Built completely before it is published, because the event thread reads a published
        // offer without holding a lock.
        auto offer = std::make_shared<Offer>();
        // One item per selection: the first.
        for (const auto& [type, bytes] : items.front().data) {
            const std::string target = targetOfType(type);
            if (isMetaTarget(target)) {
                continue;
            }
            offer->targets.emplace_back(internAtom(connection_->get(), target), bytes);
        }
        const auto time = stamp(after(kReadTimeout));
        if (!time) {
            return false;
        }
        offer->time = *time;
        {
            std::lock_guard lock(offerMutex_);
            // Published before ownership is asked for: a request can arrive the moment the server
            // accepts this window as owner, and would be refused if no offer were there.
            offer_ = offer;
        }
        xcb_connection_t* c = connection_->get();
        xcb_set_selection_owner(c, window_, clipboard_, *time);
        // The server ignores a request for ownership whose time is older than the selection's last
        // change, and reports no error. Asking who owns it now is the way to find out.
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr);
        const bool owning = owner && owner->owner == window_;
        std::free(owner);
        if (!owning) {
            std::lock_guard lock(offerMutex_);
            offer_.reset();
            return false;
        }
        // Waits for the event of this change, so that a caller reading the count next already has
        // its own write in it.
        stamp(after(kReadTimeout));
        return true;
    }

private:
    // XFixes is required and not optional: without its notifications the change count would stand
    // still, and a silent owner would never be asked again.
    bool usable() const { return connection_ && xfixesEvent_ && !connection_->failed(); }

    SelectionConversions::Answer convert(xcb_atom_t target, std::size_t maxBytes,
                                         Deadline deadline) {
        auto answer = conversions_->convert(clipboard_, target, maxBytes,
                                            SelectionConversions::OverLimit::refuse, deadline);
        noteSilence(answer.status);
        return answer;
    }

    // An owner that let one read run out is not asked again until the content changes.
    void noteSilence(SelectionConversions::Status status) {
        if (status == SelectionConversions::Status::timedOut) {
            silentAt_.store(count_.load());
        }
    }
    // If a read times out at count 7, reads return at once while the count stays 7, and the next
    // owner change makes it 8 and lifts the block. The initial -1 matches no count.
    bool ownerIsSilent() const { return silentAt_.load() == count_.load(); }

    // A server time from a property change on this program's window. The change's event comes
    // after every event the server sent before it, so once it is seen the change count holds
    // every change made until then.
    std::optional<xcb_timestamp_t> stamp(Deadline deadline) {
        std::unique_lock lock(stampMutex_);
        // The number is taken and the request sent under one lock, so numbers follow the order of
        // the requests. A stamp that ran out of time is still counted when its event arrives,
        // which keeps later numbers matched.
        const std::uint64_t mine = ++stampsAsked_;
        // Appending nothing leaves the property's value as it is, but the server still sends a
        // PropertyNotify with its current time.
        xcb_change_property(connection_->get(), XCB_PROP_MODE_APPEND, window_, stamp_,
                            XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(connection_->get());
        if (!stampSeen_.wait_until(lock, deadline, [&] { return stampsSeen_ >= mine; })) {
            return std::nullopt;
        }
        // With several callers waiting, this may be the time of a later stamp than the caller's
        // own, never of an earlier one.
        return lastStamp_;
    }

    xcb_atom_t existingAtom(const std::string& name) {
        xcb_connection_t* c = connection_->get();
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.data()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // Names of atoms, asked together and remembered.
    std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms) {
        xcb_connection_t* c = connection_->get();
        std::vector<std::string> names(atoms.size());
        // The unknown atoms with their places in the result. All requests go out before the first
        // reply is awaited, so many names cost about one round trip.
        std::vector<std::pair<std::size_t, xcb_get_atom_name_cookie_t>> asked;
        {
            std::lock_guard lock(namesMutex_);
            for (std::size_t i = 0; i < atoms.size(); ++i) {
                if (const auto it = names_.find(atoms[i]); it != names_.end()) {
                    names[i] = it->second;
                } else {
                    asked.emplace_back(i, xcb_get_atom_name(c, atoms[i]));
                }
            }
        }
        for (const auto& [i, cookie] : asked) {
            // A failed reply leaves the name empty and is not remembered, so it is asked again
            // next time. types() skips empty names. Remembered names stay valid, since an atom
            // keeps its name for the life of the server.
            if (auto* reply = xcb_get_atom_name_reply(c, cookie, nullptr)) {
                names[i].assign(xcb_get_atom_name_name(reply),
                                std::size_t(xcb_get_atom_name_name_length(reply)));
                std::free(reply);
                std::lock_guard lock(namesMutex_);
                names_[atoms[i]] = names[i];
            }
        }
        return names;
    }

    // Before the process ends with the clipboard still its own, a running clipboard manager is
    // asked to keep the content (waiting at most a second, while the requests are served).
    void handOverToManager() {
        xcb_connection_t* c = connection_->get();
        std::shared_ptr<const Offer> offer;
        {
            std::lock_guard lock(offerMutex_);
            offer = offer_;
        }
        if (!offer || !usable()) {
            return;
        }
        const Deadline deadline = after(1s);
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr);
        // The server is asked because another program may have taken the clipboard while its
        // SelectionClear is still on the way.
        const bool owning = owner && owner->owner == window_;
        std::free(owner);
        auto* manager =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager_), nullptr);
        const bool managed = manager && manager->owner != XCB_NONE;
        std::free(manager);
        if (!owning || !managed) {
            return;
        }
        std::vector<xcb_atom_t> targets;
        for (const auto& [target, bytes] : offer->targets) {
            targets.push_back(target);
        }
        // The property tells the manager which targets to save. It must be in place before the
        // SAVE_TARGETS conversion that names it.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, saved_, XCB_ATOM_ATOM, 32,
                            std::uint32_t(targets.size()), targets.data());
        const auto time = stamp(deadline);
        // Held from the reset of the flag until the wait, so the event thread cannot record the
        // answer in between and have it lost. The stamp is taken before, and shares the same
        // one-second deadline.
        std::unique_lock lock(managerMutex_);
        managerAnswered_ = false;
        xcb_convert_selection(c, window_, manager_, saveTargets_, saved_,
                              time.value_or(XCB_CURRENT_TIME));
        xcb_flush(c);
        managerDone_.wait_until(lock, deadline, [&] { return managerAnswered_; });
    }

    // On the event thread.
    void handle(xcb_generic_event_t* event) {
        // Sees every event first, since the answers to this program's own reads arrive among the
        // others.
        conversions_->handle(event);
        // Drops the top bit, which marks events sent by another client. SelectionNotify comes from
        // the owner that way and would otherwise match no branch.
        const auto type = event->response_type & 0x7f;
        if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            // Raised before the observers run, so that one calling changeCountSoFar() already sees
            // this change.
            ++count_;
            tellObservers();
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == window_ && notify->atom == stamp_) {
                std::lock_guard lock(stampMutex_);
                ++stampsSeen_;
                lastStamp_ = notify->time;
                stampSeen_.notify_all();
            } else if (notify->state == XCB_PROPERTY_DELETE) {
                // A requestor deletes the property once it has read it, which is its request for
                // more.
                sendNextChunk(notify->window, notify->atom);
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        } else if (type == XCB_SELECTION_CLEAR) {
            const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
            if (clear->selection == clipboard_) {
                std::lock_guard lock(offerMutex_);
                // Transfers already under way hold their own reference to the offer and run to
                // their end.
                offer_.reset(); // another program owns it: what was offered goes
            }
        } else if (type == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (notify->requestor == window_ && notify->selection == manager_) {
                std::lock_guard lock(managerMutex_);
                // Any answer ends the wait, a refusal included.
                managerAnswered_ = true;
                managerDone_.notify_all();
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            std::lock_guard lock(offerMutex_);
            // One window may have several transfers, one for each property, and all of them end
            // with it.
            std::erase_if(outgoing_, [&](const auto& entry) {
                return entry.first.first == destroyed->window;
            });
        }
    }

    void tellObservers() {
        std::vector<std::pair<CancelToken, std::shared_ptr<const Task>>> observers;
        {
            std::lock_guard lock(observersMutex_);
            // Works on a copy without the lock, so that an observer may call observeChanges() from
            // inside its callback. The shared tasks stay alive until the loop is done.
            observers = observers_;
        }
        for (const auto& [token, onChange] : observers) {
            if (!token.isCancelled()) {
                (*onChange)();
            }
        }
    }

    void serve(const xcb_selection_request_event_t& request) {
        std::shared_ptr<const Offer> offer;
        {
            std::lock_guard lock(offerMutex_);
            // Only the reference is taken under the lock. It has to be free again below, because
            // serveTarget() locks the same mutex when it starts an incremental transfer.
            offer = offer_;
        }
        // Older clients name no property, and the convention is then to use the target's atom as
        // the property.
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        bool answered = false;
        // For an offer made at time 5000, a request stamped 4999 is meant for an earlier owner and
        // is refused, while 5000 or CurrentTime is served.
        if (offer && request.selection == clipboard_ && request.owner == window_ &&
            (request.time == XCB_CURRENT_TIME || request.time >= offer->time)) {
            if (request.target == multiple_) {
                answered = serveMultiple(offer, request.requestor, property);
            } else {
                answered = serveTarget(offer, request.requestor, property, request.target);
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // The requestor gets a notification in every case. None as the property tells it that the
        // request was refused, so it needn't wait for a timeout.
        notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
        xcb_send_event(connection_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_->get());
    }

    // Several targets at once: pairs of (target, property) in the requestor's property; a pair
    // that cannot be answered gets None as its property.
    bool serveMultiple(const std::shared_ptr<const Offer>& offer, xcb_window_t requestor,
                       xcb_atom_t property) {
        xcb_connection_t* c = connection_->get();
        const auto pairs = readProperty(c, requestor, property, 64 * 1024);
        if (!pairs || pairs->format != 32) {
            return false;
        }
        std::vector<xcb_atom_t> atoms(pairs->bytes.size() / 4);
        if (!atoms.empty()) {
            std::memcpy(atoms.data(), pairs->bytes.data(), atoms.size() * 4);
        }
        // For the pairs (A, P1), (B, P2) with only A on offer, the list becomes A, P1, B, None. A
        // nested MULTIPLE is refused, and an odd atom at the end belongs to no pair and is left
        // alone.
        for (std::size_t i = 0; i + 1 < atoms.size(); i += 2) {
            if (atoms[i] == multiple_ || !serveTarget(offer, requestor, atoms[i + 1], atoms[i])) {
                atoms[i + 1] = XCB_ATOM_NONE;
            }
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, atomPair_, 32,
                            std::uint32_t(atoms.size()), atoms.data());
        return true;
    }

    bool serveTarget(const std::shared_ptr<const Offer>& offer, xcb_window_t requestor,
                     xcb_atom_t property, xcb_atom_t target) {
        xcb_connection_t* c = connection_->get();
        if (property == XCB_ATOM_NONE) {
            return false;
        }
        // Answered from the offer at hand: the three targets handled in code, then each content
        // target in the order written.
        if (target == targets_) {
            std::vector<xcb_atom_t> list = {targets_, timestamp_, multiple_};
            for (const auto& [atom, bytes] : offer->targets) {
                list.push_back(atom);
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(list.size()), list.data());
            return true;
        }
        if (target == timestamp_) {
            const std::uint32_t time = offer->time;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32,
                                1, &time);
            return true;
        }
        const std::string* bytes = offer->find(target);
        if (!bytes) {
            return false;
        }
        if (bytes->size() <= chunk_) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                                std::uint32_t(bytes->size()), bytes->data());
            return true;
        }
        // Incrementally: the size first; each deletion of the property asks for the next chunk.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Selected before the property is written, so that its first deletion cannot be missed.
        // Event masks are kept per client, so the requestor's own choice of events is untouched.
        // StructureNotify reports the window's end.
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
        const auto size = std::uint32_t(std::min<std::size_t>(bytes->size(), UINT32_MAX));
        // The INCR property holds a lower bound of the size, so capping it at 32 bits still gives
        // a valid value.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
        std::lock_guard lock(offerMutex_);
        dropIdleTransfersLocked();
        outgoing_[{requestor, property}] = Outgoing{offer, bytes, target, 0, Clock::now()};
        return true;
    }

    void sendNextChunk(xcb_window_t requestor, xcb_atom_t property) {
        std::lock_guard lock(offerMutex_);
        const auto it = outgoing_.find({requestor, property});
        // Deletions that belong to no transfer also arrive here and are ignored.
        if (it == outgoing_.end()) {
            return;
        }
        Outgoing& transfer = it->second;
        // With a chunk size of 262144, 300000 bytes go out as 262144, then 37856, then 0. The
        // last, empty write is what tells the requestor that the content is complete.
        const std::size_t length = std::min(chunk_, transfer.bytes->size() - transfer.sent);
        xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, requestor, property,
                            transfer.target, 8, std::uint32_t(length),
                            transfer.bytes->data() + transfer.sent);
        xcb_flush(connection_->get());
        if (length == 0) {
            outgoing_.erase(it); // the empty chunk ends it
            return;
        }
        transfer.sent += length;
        transfer.lastActivity = Clock::now();
    }

    // A requestor that stopped taking chunks is given up.
    void dropIdleTransfersLocked() {
        // The caller holds offerMutex_. This runs when a new incremental transfer begins, and
        // dropping an entry also lets go of its hold on the offer.
        const auto now = Clock::now();
        std::erase_if(outgoing_,
                      [&](const auto& entry) { return now - entry.second.lastActivity > 10s; });
    }

    std::unique_ptr<X11Connection> connection_;
    // The first event code of XFixes, or 0 when the extension is not there.
    std::uint8_t xfixesEvent_ = 0;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE, targets_ = XCB_ATOM_NONE, timestamp_ = XCB_ATOM_NONE,
               multiple_ = XCB_ATOM_NONE, atomPair_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE,
               manager_ = XCB_ATOM_NONE, saveTargets_ = XCB_ATOM_NONE, stamp_ = XCB_ATOM_NONE,
               saved_ = XCB_ATOM_NONE;
    // Both the largest content sent in one piece and the size of each incremental chunk.
    std::size_t chunk_ = 0;
    xcb_window_t window_ = XCB_NONE;

    std::atomic<std::int64_t> count_{0};
    std::atomic<std::int64_t> silentAt_{-1};

    std::mutex observersMutex_;
    std::vector<std::pair<CancelToken, std::shared_ptr<const Task>>> observers_;

    std::mutex stampMutex_;
    std::condition_variable stampSeen_;
    std::uint64_t stampsAsked_ = 0;
    std::uint64_t stampsSeen_ = 0;
    xcb_timestamp_t lastStamp_ = XCB_CURRENT_TIME;

    std::mutex namesMutex_;
    std::map<xcb_atom_t, std::string> names_;

    std::mutex offerMutex_;
    std::shared_ptr<const Offer> offer_;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Outgoing> outgoing_;

    std::mutex managerMutex_;
    std::condition_variable managerDone_;
    bool managerAnswered_ = false;

    // The last two members are destroyed first, the event thread before the conversions it feeds,
    // and both before the connection they use.
    std::unique_ptr<SelectionConversions> conversions_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

// Never returns null: without a display or XFixes the object reports the clipboard as unavailable
// and its count stays 0.
std::unique_ptr<Pasteboard> createPasteboard() {
    return std::make_unique<X11Pasteboard>();
}

} // namespace nerevo::platform::x11
