#include "gui/look/picturestore.h"
#include "gui/look/picturegate.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace tubeforge
{
namespace
{
// The bytes' identity: FNV-1a over every byte, and the length.
juce::uint64 keyOf (const void* data, size_t size)
{
    juce::uint64 h = 1469598103934665603ull ^ (juce::uint64) size;
    const auto* b = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

juce::int64 bytesOf (const juce::Image& image)
{
    return (juce::int64) image.getWidth() * image.getHeight() * 4;
}

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((bytes + (1 << 19)) >> 20) + " MB";
}

// The decoded pictures themselves are kept in JUCE's image cache, which lets go of one a few seconds after nothing
// else holds it (on its own timer); the store keeps what each takes, to account for the ones still held.
class store
{
public:
    static store& get()
    {
        static auto* s = new store();  // lives as long as the process: pictures may outlive static destruction
        return *s;
    }

    std::mutex lock;
    std::unordered_map<juce::uint64, juce::int64> pictures;  // what each takes decoded
    juce::int64 decoding = 0;  // what the pictures being decoded now will take

    static juce::Image find (juce::uint64 key) { return juce::ImageCache::getFromHashCode ((juce::int64) key); }

    // Under the lock: forgets the pictures the cache has let go of; what the ones held elsewhere take.
    juce::int64 held()
    {
        juce::int64 total = 0;
        for (auto it = pictures.begin(); it != pictures.end();)
        {
            const auto image = find (it->first);
            if (! image.isValid())
            {
                it = pictures.erase (it);
                continue;
            }
            // The cache holds one reference and this look-up another.
            if (image.getReferenceCount() > 2)
                total += it->second;
            ++it;
        }
        return total;
    }
};

thread_local pictureBudget* openBudget = nullptr;
std::atomic<juce::int64> shownLimit { maxShownPictureBytes };
} // namespace

pictureBudget::pictureBudget (juce::int64 limitBytes) : bytes (limitBytes), outer (openBudget)
{
    openBudget = this;
}

pictureBudget::~pictureBudget()
{
    openBudget = outer;
}

pictureBudget* pictureBudget::current() noexcept
{
    return openBudget;
}

bool pictureBudget::charge (juce::uint64 key, juce::int64 pictureBytes)
{
    if (charged.contains (key))
        return true;
    if (used + pictureBytes > bytes)
        return false;
    used += pictureBytes;
    charged.add (key);
    return true;
}

void setShownPictureLimit (juce::int64 bytes)
{
    shownLimit.store (bytes > 0 ? bytes : maxShownPictureBytes);
}

juce::int64 shownPictureBytes()
{
    auto& s = store::get();
    const std::lock_guard<std::mutex> l (s.lock);
    return s.held();
}

juce::Image sharedPicture (const void* data, size_t size, juce::String* problem)
{
    if (problem != nullptr)
        problem->clear();
    auto* budget = pictureBudget::current();
    const auto refuse = [problem, budget] (const juce::String& why) {
        if (problem != nullptr)
            *problem = why;
        if (budget != nullptr)
        {
            ++budget->refusals;
            budget->reason = why;
        }
        return juce::Image();
    };
    if (data == nullptr || size == 0 || size > maxPictureBytes)
        return decodePicture (data, size, problem);  // the gate says why
    const auto key = keyOf (data, size);
    const auto overBudget = [budget] {
        return "the pictures read with it would take more than " + megabytes (budget->limit()) + " decoded";
    };
    auto& s = store::get();
    int width = 0, height = 0;
    juce::int64 expected = 0;
    {
        const std::lock_guard<std::mutex> l (s.lock);
        if (const auto found = s.pictures.find (key); found != s.pictures.end())
            if (auto image = store::find (key); image.isValid())
            {
                if (budget != nullptr && ! budget->charge (key, found->second))
                    return refuse (overBudget());
                return image;
            }
        // A picture the gate refuses is refused by it below; one it passes is charged what its header says.
        if (pictureHeaderSize (data, size, width, height) && width > 0 && height > 0
            && (juce::int64) width * height <= maxPicturePixels)
        {
            expected = (juce::int64) width * height * 4;
            const auto shown = s.held();
            if (const auto limit = shownLimit.load(); shown + s.decoding + expected > limit)
                return refuse ("the pictures shown take " + megabytes (shown + s.decoding)
                               + " decoded, and together they may take " + megabytes (limit));
            if (budget != nullptr && ! budget->charge (key, expected))
                return refuse (overBudget());
            s.decoding += expected;
        }
    }
    auto image = decodePicture (data, size, problem);
    if (image.isValid() && image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);
    const std::lock_guard<std::mutex> l (s.lock);
    s.decoding -= expected;
    if (! image.isValid())
        return image;
    // Another thread may have decoded the same bytes meanwhile: the first one is kept.
    if (auto earlier = store::find (key); earlier.isValid())
        return earlier;
    juce::ImageCache::addImageToCache (image, (juce::int64) key);
    s.pictures[key] = bytesOf (image);
    return image;
}
} // namespace tubeforge
