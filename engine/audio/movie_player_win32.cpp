// The movie player on DirectShow: a filter graph with the WM ASF Reader (or whatever source
// the system finds), a sample grabber converting to 32-bit RGB and a null renderer.

#include <windows.h>

#include <dshow.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/movie_frames.hpp"
#include "audio/movie_pacing.hpp"
#include "audio/movie_player.hpp"
#include "audio/picture_spacing.hpp"
#include "audio/renderer_ends.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace dshow {

// The sample grabber's interfaces, declared here: not every SDK still ships them.
struct ISampleGrabberCB : public IUnknown {
    // The grabber reaches this method when SetCallback was given method 0 and BufferCB when it was
    // given 1. Both slots must stay in this order, because the component calls them through the
    // vtable and not by name.
    virtual HRESULT STDMETHODCALLTYPE SampleCB(double sample_time, IMediaSample* sample) = 0;
    virtual HRESULT STDMETHODCALLTYPE BufferCB(double sample_time, BYTE* buffer, long length) = 0;
};

// The order of the methods is the binary layout of the interface. The three IUnknown slots come
// first and these seven follow, so moving, adding or dropping one would send later calls to the
// wrong function, even though some of them are not called here.
struct ISampleGrabber : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOneShot(BOOL one_shot) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentBuffer(long* size, long* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSample(IMediaSample** sample) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCallback(ISampleGrabberCB* callback, long method) = 0;
};

// COM matches these identifiers bit for bit. A changed digit still compiles and shows up at run
// time, as a failing CoCreateInstance or QueryInterface.
constexpr GUID iid_sample_grabber_cb = {0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
constexpr GUID iid_sample_grabber = {0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
constexpr GUID clsid_sample_grabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr GUID clsid_null_renderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

}  // namespace dshow

namespace {

// Compared with the codes that GetEvent hands to handle_events. event_complete is also the one
// event whose default handling judge_ends asks the graph to give up; the three aborts end the
// movie with an error text.
constexpr long event_complete = 1;
constexpr long event_user_abort = 2;
constexpr long event_error_abort = 3;
constexpr long event_error_abort_ex = 8;
// Kept apart from other failures: render_sound does not try a second time without its grabber when
// it sees this code, and open turns it into the note that there is no sound device.
constexpr HRESULT no_audio_hardware = static_cast<HRESULT>(0x80040256);
// Late pictures are not copied, but no longer than this goes without a picture copied.
constexpr double longest_uncopied = 0.25;

// The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
// readings are useful as differences, as between clock_read and now.
double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The cast to 32 bits without a sign keeps a failing, negative HRESULT at eight hex digits, so
// that E_FAIL reads "HRESULT 0x80004005".
std::string hresult_text(HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    return text;
}

std::string tag_chars(std::uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(tag >> (8 * i));
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text;
}

// Pads to at least four hex digits, the usual way to write a wave format tag: 0x161 gives
// "0x0161". Larger values keep all their digits, and 16 characters hold the longest.
std::string tag_number(std::uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04lX", static_cast<unsigned long>(tag));
    return text;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing. close() and the clean-up lambdas in open rely on this when only some pointers were
// filled.
template <typename T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Frees what the structure points to but not the structure itself. A type from IEnumMediaTypes is
// itself allocated and needs CoTaskMemFree afterwards, while one on the stack does not. The fields
// are reset, so that a second call finds nothing to free.
void free_media_type(AM_MEDIA_TYPE& type) {
    if (type.cbFormat != 0 && type.pbFormat) CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    release(type.pUnk);
}

// Unset, empty and "0" count as off, and other values as on. open uses it to turn audible sound
// (mode 1) into no sound.
bool background_mode() {
    const auto value = platform::get_env("ORVANE_BACKGROUND");
    return value && !value->empty() && *value != "0";
}

// CoInitializeEx for this thread: whether it was initialised here, and whether COM can be used.
struct ComState {
    // True obliges the owner to one CoUninitialize on the same thread, after the last COM object
    // made there is released.
    bool initialised_here = false;
    bool usable = false;
};

// S_FALSE means that the thread already had COM in this mode, yet the call still counted and has
// to be balanced like S_OK. RPC_E_CHANGED_MODE means that the thread runs COM in the other mode:
// COM can be used, but nothing was counted, so there must be no CoUninitialize for it.
ComState start_com() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (hr == S_OK || hr == S_FALSE) return {true, true};
    if (hr == RPC_E_CHANGED_MODE) return {false, true};
    return {false, false};
}

// Returns the first pin of that direction, connected or not, or null for a null filter or when
// there is none. The pin found keeps the reference that Next gave it and the caller must release
// it; pins passed over are released here.
IPin* find_pin(IBaseFilter* filter, PIN_DIRECTION direction) {
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
    IPin* pin = nullptr;
    IPin* found = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

}  // namespace

// A grabber's callback that the player owns: the grabber's references to it are not counted.
struct OwnedGrabberCallback : public dshow::ISampleGrabberCB {
    // Hands out the pointer without AddRef, which is enough because the counts below are
    // constants.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, dshow::iid_sample_grabber_cb)) {
            *out = static_cast<dshow::ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The constant counts mean that no Release deletes the object. Its owner decides how long it
    // lives, so the grabber must be told to forget the callback before the owner goes, which
    // close() does with SetCallback(nullptr, 0).
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// The sound's grabber calls back here, and the player places each piece of sound.
struct SoundCallback : public OwnedGrabberCallback {
    std::function<void(IMediaSample*)> placed;

    // S_OK is returned whether or not there was anything to place, so that a piece of sound
    // without a handler still flows on to its renderer.
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        if (sample && placed) placed(sample);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
};

// The player's state is at the same time the callback of the picture grabber. SampleCB and
// place_sound run on the graph's streaming threads and the other entry points on the caller's
// thread, so the clock fields and the spacing, which both sides use, are reached under clock_lock.
struct MoviePlayer::Impl : public OwnedGrabberCallback {
    // Made at the first open and kept over close(), so that opening another movie does not
    // initialise COM again. The destructor undoes it.
    std::unique_ptr<ComState> com;
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEvent* events = nullptr;
    IMediaFilter* media_filter = nullptr;
    dshow::ISampleGrabber* video_grabber = nullptr;
    dshow::ISampleGrabber* audio_grabber = nullptr;
    MovieInfo info;
    bool open = false;
    // False takes the graph's clock away: pictures then come as fast as they are decoded, none is
    // dropped for being late, and grab_frame_at is allowed.
    bool realtime = true;
    bool ended = false;
    // Holds the text of an abort that happened while playing, set by handle_events. The reason of
    // a failed open goes to the caller's string instead.
    std::string error;
    // The lock, the frame size, the seek offset, the queue, the pool and the grab request.
    MovieFrames frames;
    // Where the pictures and the sound are placed, in sample times (0 at the last start or seek),
    // by the rules the Linux player keeps; `sound_plays_along` whether a sound plays with them.
    MoviePacing pacing;
    bool sound_plays_along = false;
    SoundCallback sound_callback;
    // The decoder's output pin, told how late its pictures come so that it skips decoding work, and
    // the grabber that tells it.
    IQualityControl* decoder_quality = nullptr;
    IBaseFilter* grabber_filter = nullptr;
    // The clock as the caller last read it, for the streaming thread: a streaming thread never
    // calls into the graph, which waits for it while it stops. copied_at is the streaming thread's.
    std::mutex clock_lock;
    // False from a restart of the clock until take_frame next reads the position. During that time
    // no picture is judged late.
    bool clock_known = false;
    double clock_position = 0.0;  // the graph's position, read at clock_read (wall clock)
    double clock_read = 0.0;
    double seek_offset = 0.0;
    double copied_at = 0.0;
    // The length of a picture, from the pictures' times as the streaming thread sees them.
    PictureSpacing spacing;

    // The position and the wall time are stored as a pair under one lock. A streaming thread that
    // saw a new position with an old reading time would add the time between the two readings
    // twice.
    void clock_seen(double position) {
        std::lock_guard guard(clock_lock);
        clock_known = true;
        clock_position = position;
        clock_read = wall_seconds();
    }
    // After a seek the old position says nothing about the new pictures, so the clock is unknown
    // until the next reading. The spacing starts afresh too, because the step from the last
    // picture before the seek to the first one after it is not a picture's length.
    void clock_restarts(double offset) {
        std::lock_guard guard(clock_lock);
        clock_known = false;
        seek_offset = offset;
        spacing.restart();
    }
    // The clock in sample time as the streaming threads see it, from the caller's last reading;
    // unknown before that and without a clock.
    double clock_now() {
        std::lock_guard guard(clock_lock);
        if (!realtime || !clock_known) return MoviePacing::unknown;
        // For example, a position of 12.0 read 0.03 seconds ago after a seek to 10.0 gives 12.0 +
        // 0.03 - 10.0 = 2.03 seconds of sample time.
        return clock_position + (wall_seconds() - clock_read) - seek_offset;
    }
    double sample_time(double position) {
        std::lock_guard guard(clock_lock);
        return position - seek_offset;
    }

    // A piece of sound on its way to its renderer is stamped where the pacing places it, so that
    // sound stamped hours late never holds the renderer, and with it the movie's end.
    void place_sound(IMediaSample* sample) {
        // Media times count units of 100 nanoseconds, ten million to the second. A piece without a
        // time is left as it is, since there is nothing to place.
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        if (FAILED(sample->GetTime(&start, &stop))) return;
        // A stop before the start counts as length 0, so that the new stamp cannot run backwards.
        const REFERENCE_TIME length = std::max<REFERENCE_TIME>(stop - start, 0);
        const double stated = static_cast<double>(start) / 10000000.0;
        const double placed = pacing.place_sound(stated, static_cast<double>(length) / 10000000.0);
        // An unmoved piece keeps its original stamp, without a round trip through floating point.
        // A moved one keeps its length: a start of 50000000 placed at 2.0 seconds with a length of
        // 1000000 becomes 20000000 to 21000000.
        if (placed == stated) return;
        REFERENCE_TIME from = saturate_cast<REFERENCE_TIME>(placed * 10000000.0);
        REFERENCE_TIME until = from + length;
        sample->SetTime(&from, &until);
    }

    // The header's frame rate, the first guess at the length of a picture.
    void spacing_claimed(double frames_per_second) {
        std::lock_guard guard(clock_lock);
        spacing.open(frames_per_second);
    }

    // The next picture's time as the file states it, in the order the pictures are shown.
    void picture_timed(double stated) {
        std::lock_guard guard(clock_lock);
        spacing.timed(stated);
    }

    // Whether the picture of stream time `time` is left uncopied for being late by the shared rule;
    // the decoder is told how late it is.
    bool late_picture(double time, REFERENCE_TIME stamp) {
        double behind = 0.0;
        double frame = 0.0;
        {
            // The lock is held just long enough to read the clock and the spacing. It is free
            // again before Notify calls into the decoder, so the caller's thread does not wait in
            // clock_seen for the decoder to return.
            std::lock_guard guard(clock_lock);
            if (!clock_known) return false;
            // For example, position 12.50 read 0.02 seconds ago, seek offset 10.0 and a picture at
            // 2.30 give 12.52 - 10.0 - 2.30, so the picture is 0.22 seconds behind. A negative
            // result means that it is early.
            behind = clock_position + (wall_seconds() - clock_read) - seek_offset - time;
            frame = spacing.length();
        }
        if (movie_skip(behind, frame) == MovieSkip::nothing) return false;
        if (decoder_quality && grabber_filter) {
            Quality quality{};
            quality.Type = Famine;
            // 1000 stands for the full rate. A picture length of 0.04 seconds and a delay of 0.2
            // seconds give 200, asking for a fifth of the pictures. The clamp keeps the request at
            // 1 or more however late the picture is.
            quality.Proportion = static_cast<long>(std::clamp(1000.0 * frame / behind, 1.0, 1000.0));
            quality.Late = saturate_cast<REFERENCE_TIME>(behind * 10000000.0);
            quality.TimeStamp = stamp;
            decoder_quality->Notify(grabber_filter, quality);
        }
        // The decoder has been told by now in either case; this decides about the copy alone. With
        // the last copy 0.1 seconds ago the late picture is left out, with 0.3 seconds it is
        // copied in spite of its delay, so a slow machine still shows some movement.
        return wall_seconds() - copied_at < longest_uncopied;
    }

    // The graph's end is the player's to judge: each renderer reports its own, so that the
    // sound's end is known. The pictures' renderer is only compared with, never used.
    const IBaseFilter* picture_renderer = nullptr;
    RendererEnds ends;

    // The interfaces have to be released before COM is uninitialised, so close() comes first.
    ~Impl() {
        close();
        if (com && com->initialised_here) CoUninitialize();
    }

    HRESULT STDMETHODCALLTYPE SampleCB(double sample_time, IMediaSample* sample) override {
        // Preroll pictures lie before the point sought and are decoded only because later ones
        // build on them. Here, as on the other early exits, S_OK lets the stream go on.
        if (!sample || sample->IsPreroll() == S_OK) return S_OK;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
        const long length = sample->GetActualDataLength();
        if (length <= 0) return S_OK;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        // A sample without a time of its own falls back on the time the grabber passed in, and
        // then its stamp is not rewritten below.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        const double stated = timed ? static_cast<double>(start) / 10000000.0 : sample_time;
        // The picture goes on to the renderer with the time it is shown at, so that a jump in the
        // file's times never holds the renderer, and with it the graph's clock and its end.
        const double time = pacing.place_picture(stated, clock_now());
        const REFERENCE_TIME shown = saturate_cast<REFERENCE_TIME>(time * 10000000.0);
        // The length of the picture is kept when it is moved. A picture stated at 4000.0 seconds
        // but placed at 3.2 is stamped from 32000000 on.
        if (timed && time != stated) {
            REFERENCE_TIME from = shown;
            REFERENCE_TIME until = shown + std::max<REFERENCE_TIME>(stop - start, 0);
            sample->SetTime(&from, &until);
        }
        // The spacing gets the stated time, not the placed one, and gets it before the late check
        // returns. If left-out pictures were not counted, the gap across them would look like one
        // long picture and shift the measure for lateness.
        picture_timed(stated);
        // Leaving here saves the copy alone. The sample still travels on to the null renderer, so
        // the graph's end is reached as usual.
        if (realtime && late_picture(time, shown)) return S_OK;
        copied_at = wall_seconds();
        // The buffer belongs to the sample and is lent for the length of this call. The time
        // handed over is sample time; the offset of the last seek is kept in the frames.
        frames.deliver(data, static_cast<std::size_t>(length), time);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    void close() {
        // Stopping comes first because it waits for the streaming threads: afterwards no callback
        // is running and the members they use can be released. Each pointer is tested, so this
        // also clears away a half-built graph and may be called twice.
        if (control) control->Stop();
        if (video_grabber) video_grabber->SetCallback(nullptr, 0);
        if (audio_grabber) audio_grabber->SetCallback(nullptr, 0);
        release(events);
        release(seeking);
        release(control);
        release(media_filter);
        release(audio_grabber);
        release(video_grabber);
        release(decoder_quality);
        release(grabber_filter);
        release(graph);
        // This address was never counted as a reference and means nothing once the graph has let
        // go of its filters.
        picture_renderer = nullptr;
        ends = RendererEnds{};
        frames.clear();
        clock_restarts(0.0);
        sound_plays_along = false;
        pacing.restart(0.0, false);
        open = false;
        ended = false;
    }

    // Undoes whatever open had built and returns false, so that open can leave with one statement.
    // Pins and filters held in local variables of open are not known here and have to be released
    // before the call.
    bool fail(const std::string& text, std::string* out) {
        close();
        if (out) *out = text;
        return false;
    }

    // Creates a filter and adds it to the graph under name; the failure in why.
    IBaseFilter* add_filter(const GUID& clsid, const wchar_t* name, const std::string& label, std::string& why) {
        IBaseFilter* filter = nullptr;
        HRESULT hr =
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        if (FAILED(hr) || !filter) {
            why = label + " fehlt (CoCreateInstance, " + hresult_text(hr) + ")";
            return nullptr;
        }
        hr = graph->AddFilter(filter, name);
        if (FAILED(hr)) {
            filter->Release();
            why = label + ": AddFilter " + hresult_text(hr);
            return nullptr;
        }
        // The caller now owns one reference besides the graph's own. Releasing it after the wiring
        // leaves the filter alive in the graph.
        return filter;
    }

    // Renders the sound through a grabber of PCM, whose callback places each piece, and on to the
    // renderer the system picks; where the grabber cannot be connected, the sound is rendered as it
    // is, unplaced.
    HRESULT render_sound(IPin* audio_pin) {
        std::string why;
        IBaseFilter* grabber = add_filter(dshow::clsid_sample_grabber, L"Tonabgriff", "Sample Grabber", why);
        if (!grabber) return graph->Render(audio_pin);
        IPin* in = find_pin(grabber, PINDIR_INPUT);
        IPin* out = find_pin(grabber, PINDIR_OUTPUT);
        HRESULT hr = grabber->QueryInterface(dshow::iid_sample_grabber, reinterpret_cast<void**>(&audio_grabber));
        if (SUCCEEDED(hr) && audio_grabber && in && out) {
            AM_MEDIA_TYPE pcm{};
            pcm.majortype = MEDIATYPE_Audio;
            pcm.subtype = MEDIASUBTYPE_PCM;
            // Just the kind of data is named, without a format, so any sample rate and channel
            // count will do. It has to be set before Connect, which looks for a decoder that
            // delivers it.
            audio_grabber->SetMediaType(&pcm);
            audio_grabber->SetBufferSamples(FALSE);
            hr = graph->Connect(audio_pin, in);
            if (SUCCEEDED(hr)) {
                hr = graph->Render(out);
                if (SUCCEEDED(hr)) {
                    audio_grabber->SetCallback(&sound_callback, 0);
                } else {
                    // Nothing is left half connected: the decoder before the grabber goes too.
                    IPin* peer = nullptr;
                    // If a decoder was inserted, the source's pin is connected to that and not to
                    // the grabber. Removing it frees the pin again, so that the plain Render at
                    // the end can use it. If the pin leads straight to the grabber, the removal
                    // further down is enough.
                    if (SUCCEEDED(audio_pin->ConnectedTo(&peer)) && peer) {
                        PIN_INFO pin_info{};
                        if (SUCCEEDED(peer->QueryPinInfo(&pin_info)) && pin_info.pFilter) {
                            if (pin_info.pFilter != grabber) graph->RemoveFilter(pin_info.pFilter);
                            // QueryPinInfo returns the filter with a reference added, which has to
                            // be given back even when the filter is the grabber.
                            pin_info.pFilter->Release();
                        }
                        peer->Release();
                    }
                }
            }
        } else {
            hr = E_FAIL;
        }
        release(in);
        release(out);
        const bool connected = SUCCEEDED(hr);
        const HRESULT failed = hr;
        if (!connected) {
            // Cleared so that close() and later code do not take an unused grabber for a connected
            // one. RemoveFilter then breaks its connections before the last reference goes.
            release(audio_grabber);
            graph->RemoveFilter(grabber);
        }
        grabber->Release();
        if (connected) return hr;
        // Without its grabber the sound still plays; only a missing device is told as such.
        return failed == no_audio_hardware ? failed : graph->Render(audio_pin);
    }

    void handle_events() {
        if (!events) return;
        long code = 0;
        LONG_PTR p1 = 0;
        LONG_PTR p2 = 0;
        // A timeout of 0 makes GetEvent return at once when the queue is empty, so this drains
        // what has gathered without making the caller wait.
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == event_complete) {
                // With the default handling cancelled, the second parameter carries the address of
                // the renderer that finished. It is compared as an address and not called through.
                ends.renderer_ended(reinterpret_cast<const IBaseFilter*>(p2) == picture_renderer, position());
            } else if (code == event_user_abort || code == event_error_abort || code == event_error_abort_ex) {
                ended = true;
                error = "Wiedergabe abgebrochen (Ereignis " + std::to_string(code) + ", " +
                        hresult_text(static_cast<HRESULT>(p1)) + ")";
            }
            // Some events carry allocated strings or counted interfaces, so the parameters are
            // freed once per event, after their last use.
            events->FreeEventParams(code, p1, p2);
        }
        // Once the sound has ended no sound covers the pictures: a gap too long for a silent still
        // is passed over, and pictures whose times proved false end with the sound plus the
        // overhang, as everywhere.
        if (double at = 0.0; ends.sound_ended(&at)) pacing.sound_ends(sample_time(at));
        if (realtime) pacing.pass_over(sample_time(position()));
        // Judged after the queue is drained, so that the reports just read count. Once set, the
        // end stays set until a seek, a close or a new open clears it.
        if (!ended && ends.ended(position(), pacing.times_false())) ended = true;
    }

    double position() {
        // Gives seconds in the whole movie, not since the last seek; sample_time() converts them.
        // Before open has finished, or if the graph cannot answer, the result is 0.
        LONGLONG now = 0;
        if (!open || !seeking || FAILED(seeking->GetCurrentPosition(&now))) return 0.0;
        return static_cast<double>(now) / 10000000.0;
    }

    // Counts the graph's renderers where every filter without outputs says whether it renders, and
    // takes over the judging of the end from the graph where that teaches the player something: the
    // renderers can be counted, or a sound plays whose end is to be learnt. A movie without sound
    // whose renderers cannot be told apart ends as the graph judges, which leaves the position at
    // the end.
    void judge_ends() {
        int counted = 0;
        bool known = true;
        IEnumFilters* filters = nullptr;
        if (SUCCEEDED(graph->EnumFilters(&filters)) && filters) {
            IBaseFilter* filter = nullptr;
            while (filters->Next(1, &filter, nullptr) == S_OK) {
                IAMFilterMiscFlags* flags = nullptr;
                // Filters that implement this interface state their role themselves. For the
                // others the pins decide: one with an output passes data on and cannot be the last
                // in its chain.
                if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&flags))) &&
                    flags) {
                    if (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) ++counted;
                    flags->Release();
                } else {
                    IPin* out = find_pin(filter, PINDIR_OUTPUT);
                    if (out) {
                        out->Release();
                    } else {
                        known = false;  // no outputs and no word on what it is
                    }
                }
                filter->Release();
            }
            filters->Release();
        } else {
            known = false;
        }
        // A partial count would call the movie finished too early, so one doubtful filter makes
        // the whole count 0.
        if (!known) counted = 0;
        // The graph is asked to give up its own handling only if the first half holds. With no
        // count and no sound it is left alone; with no count but sound playing, the player still
        // takes over to learn when the sound ends.
        const bool own = (counted > 0 || info.sound_on) && SUCCEEDED(events->CancelDefaultHandling(event_complete));
        ends.judge(counted, own, info.sound_on);
    }
};

MoviePlayer::MoviePlayer() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
MoviePlayer::~MoviePlayer() = default;

// Creates each needed component once and releases it at once, stopping at the first that is
// missing. It initialises COM for itself and depends on no open movie.
bool MoviePlayer::available(std::string* error) {
    const ComState com = start_com();
    if (!com.usable) {
        if (error) *error = "COM ließ sich nicht initialisieren";
        return false;
    }
    struct Component {
        const GUID* clsid;
        const char* label;
    };
    const Component components[] = {
        {&CLSID_FilterGraph, "Filter Graph (quartz.dll)"},
        {&CLSID_WMAsfReader, "WM ASF Reader (qasf.dll)"},
        {&dshow::clsid_sample_grabber, "Sample Grabber (qedit.dll)"},
        {&dshow::clsid_null_renderer, "Null Renderer (qedit.dll)"},
    };
    bool ok = true;
    for (const Component& c : components) {
        IUnknown* object = nullptr;
        const HRESULT hr =
            CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (FAILED(hr) || !object) {
            if (error) *error = std::string(c.label) + " fehlt (" + hresult_text(hr) + ")";
            ok = false;
            break;
        }
        object->Release();
    }
    // Comes after the loop has released its objects, and undoes start_com only where that counted.
    // The early return above needs no such call, because an unusable COM was not initialised.
    if (com.initialised_here) CoUninitialize();
    if (ok && error) error->clear();
    return ok;
}

bool MoviePlayer::open(const std::string& path, MovieOptions options, std::string* error) {
    Impl& p = *impl_;
    // Mode 0 leaves the sound unconnected, 1 renders it on the sound device, and 2 decodes it to
    // PCM and lets it end in a null renderer, reporting channels and sample rate.
    if (options.audio_mode == 1 && background_mode()) options.audio_mode = 0;
    if (!p.com) p.com = std::make_unique<ComState>(start_com());
    if (!p.com->usable) return p.fail("COM ließ sich nicht initialisieren", error);
    // A movie still open is closed first, so open may be called again on the same player. From
    // here on, a failure leaves the player closed.
    p.close();
    p.realtime = options.realtime;
    p.info = MovieInfo{};
    p.ended = false;
    p.error.clear();

    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&p.graph));
    if (FAILED(hr) || !p.graph) return p.fail("DirectShow fehlt (Filter Graph, " + hresult_text(hr) + ")", error);

    // The length -1 makes the count include the terminating zero: "a.wmv" gives 6. A path that
    // cannot be converted gives 0 and ends up as an empty wide string, which the loaders below
    // then have to turn down.
    const int wide_length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length > 0 ? wide_length : 1), L'\0');
    if (wide_length > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), wide_length);

    IBaseFilter* source = nullptr;
    hr = CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&source));
    if (FAILED(hr) || !source) {
        source = nullptr;
        log_line("Film: WM ASF Reader fehlt (%s), versuche AddSourceFilter", hresult_text(hr).c_str());
    } else {
        IFileSourceFilter* loader = nullptr;
        hr = p.graph->AddFilter(source, L"WM ASF Reader");
        const bool added = SUCCEEDED(hr);
        // Each step runs only if the one before succeeded, so hr keeps the first failure for the
        // log.
        if (added) hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&loader));
        if (SUCCEEDED(hr) && loader) hr = loader->Load(wide.c_str(), nullptr);
        if (loader) loader->Release();
        if (FAILED(hr)) {
            log_line("Film: WM ASF Reader lehnt %s ab (%s), versuche AddSourceFilter", shown_name(path).c_str(),
                     hresult_text(hr).c_str());
            // The filter must leave the graph before the second attempt, or it would stay there
            // without a file. release() also nulls source, and that is what sends the code into
            // AddSourceFilter below.
            if (added) p.graph->RemoveFilter(source);
            release(source);
        }
    }
    if (!source) {
        hr = p.graph->AddSourceFilter(wide.c_str(), L"Quelle", &source);
        if (FAILED(hr) || !source) {
            return p.fail(
                "kein Leser für " + shown_name(path) + " (Windows Media Format fehlt?, " + hresult_text(hr) + ")",
                error);
        }
    }

    // The first video and the first audio output of the source, with their subtypes' first bytes.
    IPin* video_pin = nullptr;
    IPin* audio_pin = nullptr;
    std::uint32_t video_tag = 0;
    std::uint32_t audio_tag = 0;
    {
        IEnumPins* pins = nullptr;
        if (FAILED(source->EnumPins(&pins)) || !pins) {
            source->Release();
            return p.fail("Quelle ohne Pins", error);
        }
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION direction;
            bool kept = false;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
                IEnumMediaTypes* types = nullptr;
                AM_MEDIA_TYPE* type = nullptr;
                // The first media type a pin offers decides what it is. A pin that offers none is
                // passed over.
                if (SUCCEEDED(pin->EnumMediaTypes(&types)) && types && types->Next(1, &type, nullptr) == S_OK && type) {
                    if (IsEqualGUID(type->majortype, MEDIATYPE_Video) && !video_pin) {
                        // The reference from Next passes to video_pin and kept prevents its
                        // release at the end of the loop. Further pins of the same kind are let
                        // go, so the first stream wins.
                        video_pin = pin;
                        video_tag = type->subtype.Data1;
                        kept = true;
                    } else if (IsEqualGUID(type->majortype, MEDIATYPE_Audio) && !audio_pin) {
                        audio_pin = pin;
                        audio_tag = type->subtype.Data1;
                        kept = true;
                    }
                    free_media_type(*type);
                    CoTaskMemFree(type);
                }
                if (types) types->Release();
            }
            if (!kept) pin->Release();
        }
        pins->Release();
    }
    // The graph holds its own reference to the source, and the pins kept are counted separately.
    source->Release();
    auto drop_pins = [&] {
        release(video_pin);
        release(audio_pin);
    };
    if (!video_pin) {
        drop_pins();
        return p.fail("kein Videostrom in " + shown_name(path), error);
    }

    std::string why;
    IBaseFilter* grabber = p.add_filter(dshow::clsid_sample_grabber, L"Bildabgriff", "Sample Grabber", why);
    if (!grabber) {
        drop_pins();
        return p.fail(why, error);
    }
    hr = grabber->QueryInterface(dshow::iid_sample_grabber, reinterpret_cast<void**>(&p.video_grabber));
    if (FAILED(hr) || !p.video_grabber) {
        grabber->Release();
        drop_pins();
        return p.fail("ISampleGrabber fehlt (" + hresult_text(hr) + ")", error);
    }
    // Asking for RGB32 makes the graph insert a decoder, and where needed a converter, in front of
    // the grabber. This has to be set before the Connect below, when the format is negotiated.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB32;
    wanted.formattype = FORMAT_VideoInfo;
    p.video_grabber->SetMediaType(&wanted);
    p.video_grabber->SetOneShot(FALSE);
    // The callback sees each sample as it passes, so the grabber need not keep a copy of its own.
    p.video_grabber->SetBufferSamples(FALSE);
    IBaseFilter* null_renderer = p.add_filter(dshow::clsid_null_renderer, L"Bildende", "Null Renderer", why);
    if (!null_renderer) {
        grabber->Release();
        drop_pins();
        return p.fail(why, error);
    }
    p.picture_renderer = null_renderer;
    IPin* grab_in = find_pin(grabber, PINDIR_INPUT);
    IPin* grab_out = find_pin(grabber, PINDIR_OUTPUT);
    IPin* null_in = find_pin(null_renderer, PINDIR_INPUT);
    // The reference passes to the player here and close() gives it back, which is why the failures
    // below do not release the grabber.
    p.grabber_filter = grabber;  // kept for the quality messages to the decoder
    // The graph keeps the null renderer alive, so the address stored in picture_renderer stays
    // valid until close() releases the graph.
    null_renderer->Release();
    auto drop_all = [&] {
        drop_pins();
        release(grab_in);
        release(grab_out);
        release(null_in);
    };
    if (!grab_in || !grab_out || !null_in) {
        drop_all();
        return p.fail("Pins des Sample Grabbers fehlen", error);
    }
    hr = p.graph->Connect(video_pin, grab_in);
    if (FAILED(hr)) {
        drop_all();
        return p.fail("kein Decoder für Video " + tag_chars(video_tag) + " nach RGB32 (" + hresult_text(hr) + ")",
                      error);
    }
    hr = p.graph->Connect(grab_out, null_in);
    if (FAILED(hr)) {
        drop_all();
        return p.fail("Sample Grabber an Null Renderer: " + hresult_text(hr), error);
    }
    // Whatever now feeds the grabber is the place to send quality messages. If it does not offer
    // IQualityControl, the pointer stays null and late pictures are left uncopied without a
    // message.
    IPin* decoder_out = nullptr;
    if (SUCCEEDED(grab_in->ConnectedTo(&decoder_out)) && decoder_out) {
        decoder_out->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&p.decoder_quality));
        decoder_out->Release();
    }
    release(grab_in);
    release(grab_out);
    release(null_in);

    // The type agreed on in the connection carries the real picture size, which the type asked for
    // above left open.
    AM_MEDIA_TYPE connected{};
    if (FAILED(p.video_grabber->GetConnectedMediaType(&connected))) {
        drop_pins();
        return p.fail("Bildformat unbekannt", error);
    }
    VideoFormatFacts facts;
    if (IsEqualGUID(connected.formattype, FORMAT_VideoInfo)) {
        facts = read_video_format(connected.pbFormat, connected.cbFormat, false);
    } else if (IsEqualGUID(connected.formattype, FORMAT_VideoInfo2)) {
        facts = read_video_format(connected.pbFormat, connected.cbFormat, true);
    }
    free_media_type(connected);
    if (facts.has_size) p.frames.set_size(facts.size);
    if (!facts.has_size) {
        drop_pins();
        return p.fail("Bildgröße unbekannt", error);
    }
    p.info.width = facts.size.width;
    p.info.height = facts.size.height;
    p.info.frames_per_second = facts.frames_per_second;
    // The decoder's output need not state a rate. The type on the source's pin, before decoding,
    // is asked instead, and for that video_pin was held this long.
    if (p.info.frames_per_second <= 0.0) {
        AM_MEDIA_TYPE source_type{};
        if (SUCCEEDED(video_pin->ConnectionMediaType(&source_type))) {
            if (IsEqualGUID(source_type.formattype, FORMAT_VideoInfo)) {
                p.info.frames_per_second =
                    read_video_format(source_type.pbFormat, source_type.cbFormat, false).frames_per_second;
            } else if (IsEqualGUID(source_type.formattype, FORMAT_VideoInfo2)) {
                p.info.frames_per_second =
                    read_video_format(source_type.pbFormat, source_type.cbFormat, true).frames_per_second;
            }
            free_media_type(source_type);
        }
    }
    release(video_pin);
    // Must follow the search for the rate and come before the callback is set, so that the first
    // picture already finds a length to be judged by.
    p.spacing_claimed(p.info.frames_per_second);
    p.video_grabber->SetCallback(&p, 0);

    const std::string audio_text = tag_number(audio_tag);
    // Set before the sound grabber gets its callback in either branch below. The captured
    // reference stays valid because the callback is a member of the same object.
    p.sound_callback.placed = [&p](IMediaSample* sample) { p.place_sound(sample); };
    if (options.audio_mode == 1 && audio_pin) {
        hr = p.render_sound(audio_pin);
        // Failing sound does not fail the movie: the reason goes into audio_note and the pictures
        // play alone.
        if (SUCCEEDED(hr)) {
            p.info.sound_on = true;
        } else if (hr == no_audio_hardware) {
            p.info.audio_note = "kein Tongerät";
        } else {
            p.info.audio_note = "Ton (Formatkennung " + audio_text + ") nicht abspielbar: " + hresult_text(hr);
        }
    } else if (options.audio_mode == 2 && audio_pin) {
        IBaseFilter* sound_grabber = p.add_filter(dshow::clsid_sample_grabber, L"Tonabgriff", "Sample Grabber", why);
        IBaseFilter* sound_end =
            sound_grabber ? p.add_filter(dshow::clsid_null_renderer, L"Tonende", "Null Renderer", why) : nullptr;
        // Mode 2 is stricter than mode 1: if one of its filters cannot be created, the whole open
        // fails.
        if (!sound_grabber || !sound_end) {
            release(sound_grabber);
            release(audio_pin);
            return p.fail(why, error);
        }
        hr = sound_grabber->QueryInterface(dshow::iid_sample_grabber, reinterpret_cast<void**>(&p.audio_grabber));
        if (FAILED(hr) || !p.audio_grabber) {
            sound_grabber->Release();
            sound_end->Release();
            release(audio_pin);
            return p.fail("ISampleGrabber fehlt", error);
        }
        AM_MEDIA_TYPE pcm{};
        pcm.majortype = MEDIATYPE_Audio;
        pcm.subtype = MEDIASUBTYPE_PCM;
        p.audio_grabber->SetMediaType(&pcm);
        p.audio_grabber->SetBufferSamples(FALSE);
        IPin* in = find_pin(sound_grabber, PINDIR_INPUT);
        IPin* out = find_pin(sound_grabber, PINDIR_OUTPUT);
        IPin* end = find_pin(sound_end, PINDIR_INPUT);
        sound_grabber->Release();
        sound_end->Release();
        hr = in && out && end ? p.graph->Connect(audio_pin, in) : E_FAIL;
        if (SUCCEEDED(hr)) hr = p.graph->Connect(out, end);
        if (SUCCEEDED(hr)) {
            p.info.sound_on = true;
            p.audio_grabber->SetCallback(&p.sound_callback, 0);
            AM_MEDIA_TYPE sound{};
            if (SUCCEEDED(p.audio_grabber->GetConnectedMediaType(&sound))) {
                // 18 bytes are the full WAVEFORMATEX, so the fields read below lie within the
                // block.
                if (IsEqualGUID(sound.formattype, FORMAT_WaveFormatEx) && sound.cbFormat >= 18 && sound.pbFormat) {
                    const BYTE* f = sound.pbFormat;
                    p.info.audio_channels = static_cast<std::uint32_t>(f[2] | f[3] << 8);
                    // The fields are put together from little-endian bytes: 0x44, 0xAC, 0, 0 give
                    // 0xAC44, which is 44100. The top byte is made unsigned before its shift, so
                    // that it cannot run into the sign bit of an int.
                    p.info.audio_sample_rate = static_cast<std::uint32_t>(f[4] | f[5] << 8 | f[6] << 16) |
                                               static_cast<std::uint32_t>(f[7]) << 24;
                }
                free_media_type(sound);
            }
        } else {
            p.info.audio_note = "kein Decoder für Ton (Formatkennung " + audio_text + "): " + hresult_text(hr);
        }
        release(in);
        release(out);
        release(end);
    } else if (options.audio_mode != 0 && !audio_pin) {
        p.info.audio_note = "kein Tonstrom";
    }
    release(audio_pin);

    p.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&p.control));
    p.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&p.seeking));
    p.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&p.events));
    p.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&p.media_filter));
    if (!p.control || !p.seeking || !p.events || !p.media_filter) {
        return p.fail("Steuerschnittstellen des Graphen fehlen", error);
    }
    // Without a sync source the renderers do not wait for a sample's time, so the graph runs as
    // fast as it can decode.
    if (!p.realtime) p.media_filter->SetSyncSource(nullptr);
    // Has to come after the sound is wired, since it counts the filters in the graph and looks at
    // sound_on, and before the graph runs, so that the first end is already reported in the way
    // chosen.
    p.judge_ends();
    // Only sound that plays by the clock covers the pictures' gaps, as on Linux.
    p.sound_plays_along = p.realtime && options.audio_mode == 1 && p.info.sound_on;
    p.pacing.restart(0.0, p.sound_plays_along);
    LONGLONG duration = 0;
    // If the length cannot be read, info keeps the value it was reset to above.
    if (SUCCEEDED(p.seeking->GetDuration(&duration))) p.info.duration = static_cast<double>(duration) / 10000000.0;
    p.frames.set_offset(0.0);
    // Set last, because position(), seek() and play() take it to mean that the graph's interfaces
    // are there.
    p.open = true;
    return true;
}

void MoviePlayer::close() { impl_->close(); }

// Run may answer S_FALSE while the graph is still getting ready. That counts as success here.
bool MoviePlayer::play() { return impl_->open && impl_->control && SUCCEEDED(impl_->control->Run()); }

bool MoviePlayer::is_open() const { return impl_->open; }
const MovieInfo& MoviePlayer::info() const { return impl_->info; }
const std::string& MoviePlayer::error() const { return impl_->error; }

// This is more than a query: it drains the graph's events and lets the pacing pass over gaps. A
// caller has to keep asking while the movie plays, or neither happens.
bool MoviePlayer::ended() {
    impl_->handle_events();
    return impl_->ended;
}

double MoviePlayer::position() {
    LONGLONG now = 0;
    if (!impl_->open || !impl_->seeking || FAILED(impl_->seeking->GetCurrentPosition(&now))) return 0.0;
    return static_cast<double>(now) / 10000000.0;
}

bool MoviePlayer::seek(double seconds) {
    Impl& p = *impl_;
    if (!p.open || !p.seeking) return false;
    seconds = movie_seek_time(seconds, p.info.duration);
    LONGLONG at = saturate_cast<LONGLONG>(seconds * 10000000.0);
    // If the graph refuses the position, nothing has been changed yet and the movie goes on as
    // before.
    if (FAILED(p.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning))) {
        return false;
    }
    // After a successful seek the sample times begin at 0 again, so the pacing restarts at 0 while
    // the frames and the clock take the target as their offset. After a seek to 10.0, a sample at
    // 0.5 belongs to position 10.5.
    p.frames.restart_at(seconds);
    p.pacing.restart(0.0, p.sound_plays_along);
    p.clock_restarts(seconds);
    p.ends.restart();
    p.ended = false;
    return true;
}

bool MoviePlayer::take_frame(Image& out, double* time) {
    if (!impl_->open) return false;
    // Without a clock no queued picture lies in the future; this bound lies beyond any real time.
    double now = 1e30;
    if (impl_->realtime) {
        LONGLONG at = 0;
        const bool read = impl_->seeking && SUCCEEDED(impl_->seeking->GetCurrentPosition(&at));
        // Five milliseconds of grace let a picture due at 3.003 be taken at position 3.000 instead
        // of a whole call later. If the position cannot be read, the movie is taken to be at its
        // start.
        now = read ? static_cast<double>(at) / 10000000.0 + 0.005 : 0.005;
        // The streaming thread learns the time from here and nowhere else, so late pictures are
        // recognised only while the caller keeps taking frames.
        if (read) impl_->clock_seen(static_cast<double>(at) / 10000000.0);
    }
    return impl_->frames.take_due(out, now, time);
}

bool MoviePlayer::grab_frame_at(double seconds, Image& out, double* time, std::string* error,
                                std::uint32_t timeout_ms) {
    Impl& p = *impl_;
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!p.open) return fail("kein Film offen");
    if (p.realtime) return fail("grab_frame_at nur ohne Uhr (realtime = false)");
    // Stopped before the queue is cleared, so that a picture still being decoded from the old
    // place cannot slip in afterwards.
    p.control->Stop();
    p.frames.clear();
    const double claimed = claimed_picture_length(p.info.frames_per_second);
    // The search begins half a picture early, so that rounding in the file's times does not miss
    // the wanted picture. With a length of 0.04 seconds, a grab at 3.0 starts at 2.98. Without a
    // usable rate the margin is 0.02 seconds.
    const double half = claimed > 0.0 ? 0.5 * claimed : 0.02;
    p.frames.begin_grab(seconds - half);
    // The request is already in place when the graph starts, so even the first picture decoded can
    // answer it. If seeking or starting fails, the request is ended here, so that it does not stay
    // open.
    if (!seek(seconds) || FAILED(p.control->Run())) {
        p.control->Stop();
        p.frames.end_grab(false, out, time);
        return fail("Spulen oder Starten fehlgeschlagen");
    }
    const std::uint32_t start = platform::tick_count_ms();
    bool got = false;
    std::string why;
    for (;;) {
        if (p.frames.wait_grab(10)) {
            got = true;
            break;
        }
        // ended() also reads the graph's events, so an abort while decoding stops the wait and its
        // text is passed on in place of the plain end of the movie.
        if (ended()) {
            why = p.error.empty() ? "Filmende vor der gesuchten Stelle" : p.error;
            break;
        }
        // Tested last in each round, so a picture or an end that has already come counts for more
        // than the time limit.
        if (platform::tick_count_ms() - start > timeout_ms) {
            why = "Zeitüberschreitung beim Dekodieren";
            break;
        }
    }
    // The graph is stopped on every way out of the loop before the result is fetched, so no
    // further picture arrives meanwhile. The player stays open and can be asked for another
    // position.
    p.control->Stop();
    if (!p.frames.end_grab(got, out, time)) return fail(why);
    return true;
}

}  // namespace orvane
