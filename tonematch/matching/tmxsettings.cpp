/*
 * Turns one unit's section of the settings file into plain structs for the analysis and for the
 * shaping of the response. Both readers fetch their own copy of the section, convert its
 * attributes from text and return the struct defaults when there is no section. Numeric analysis
 * values are forced into fixed ranges, while the response values get no range limits here. Nothing
 * is cached between calls, so an edit to the file takes effect at the next read.
 */
#include "tonematch/matching/tmxsettings.h"

#include "storage/archive.h"
#include "storage/filegate.h"
#include "storage/settings.h"

#include <algorithm>

namespace tubeforge::tonematch
{
namespace
{
// Bounds the file that is parsed: a settings file is a few hundred bytes.
constexpr juce::int64 maxSettingsBytes = 1 << 20;

// The fallback stands in only for an absent attribute. One that is present without digits reads as
// 0 and is clamped, so a SmoothingParameter of "abc" gives 2, not 20.
int clampedInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    const int v = e.hasAttribute (name) ? settingInt (e.getStringAttribute (name)) : fallback;
    return std::clamp (v, lo, hi);
}

double clampedDouble (const juce::XmlElement& e, const char* name, double fallback, double lo, double hi)
{
    const double v = e.hasAttribute (name) ? e.getStringAttribute (name).getDoubleValue() : fallback;
    // std::clamp would let a NaN through, so non-finite values are replaced first.
    return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
}
} // namespace

int settingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9')
    {
        // The cap keeps long digit strings from overflowing, yet lies far beyond the int range, so
        // "9999999999999" still ends as INT32_MAX after the clamp below.
        v = std::min<long long> (v * 10 + (*p - '0'), 1LL << 40);
        ++p;
    }
    v = negative ? -v : v;
    return static_cast<int> (std::clamp<long long> (v, INT32_MIN, INT32_MAX));
}

bool settingBool (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const auto c = *p;
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

std::unique_ptr<juce::XmlElement> readSettingsSection (const juce::String& unitName)
{
    const juce::File file (dataFolderPath() + "/tmx.xml");
    juce::String text;
    if (! file.exists() || readRegularTextFile (file, maxSettingsBytes, text).failed())
        return nullptr;
    auto root = parseXml (text);
    if (root == nullptr || ! root->hasTagName ("tmx"))
        return nullptr;
    auto* section = root->getChildByName (unitName);
    // The section belongs to root, which is destroyed on return, so the caller gets a copy of its
    // own.
    return section != nullptr ? std::make_unique<juce::XmlElement> (*section) : nullptr;
}

int analysisChunkSize (int requested, double sampleRate)
{
    // 64-bit, because two doublings of a large int could overflow before the clamp.
    long long n = requested;
    if (sampleRate > 97000.0)
        n *= 2;
    if (sampleRate > 193000.0)
        n *= 2;
    // At 192 kHz a request of 16384 becomes 32768, and 131072 becomes 262144 and is clamped back.
    // A request of 10000 becomes 20000, which is no power of two, and ends as 16384.
    n = std::clamp<long long> (n, 128, 131072);
    return juce::isPowerOfTwo ((int) n) ? (int) n : 16384;
}

analysisSettings readAnalysisSettings (const juce::String& unitName, double sampleRate)
{
    analysisSettings s;
    const auto section = readSettingsSection (unitName);
    if (section == nullptr)
        return s;
    const auto& e = *section;
    s.perChunkSmoothing = e.hasAttribute ("PerChunkSmoothing") && settingBool (e.getStringAttribute ("PerChunkSmoothing"));
    // The fallbacks here serve a section that omits the attribute: smoothing is then 20, against
    // 40 with no section at all.
    s.smoothingParameter = clampedInt (e, "SmoothingParameter", 20, 2, 200);
    // Follows the already clamped lower parameter when absent, so the line above has to run first.
    s.smoothingParameterUpper = clampedInt (e, "SmoothingParameterUpper", s.smoothingParameter, 2, 200);
    s.smoothingDcHz = clampedInt (e, "SmoothingDcHz", 30, 2, 200);
    s.lowerSmoothingHz = clampedInt (e, "LowerSmoothingHz", 2000, 100, 15000);
    s.upperSmoothingHz = clampedInt (e, "upperSmoothingHz", 5000, 100, 15000);
    s.smoothing5Hz = clampedDouble (e, "m_fSmoothing5Hz", 0.0, 0.0, 10000.0);
    s.smoothing100Hz = clampedDouble (e, "m_fSmoothing100Hz", 0.0, 0.0, 10000.0);
    s.smoothing5kHz = clampedDouble (e, "m_fSmoothing5kHz", 0.0, 0.0, 10000.0);
    s.windowingFunction = e.getStringAttribute ("m_cWindowingFunction");
    s.chunkSize = analysisChunkSize (e.hasAttribute ("AnalyzisChunkSize") ? settingInt (e.getStringAttribute ("AnalyzisChunkSize"))
                                                                           : 16384,
                                     sampleRate);
    return s;
}

responseSettings readResponseSettings (const juce::String& unitName)
{
    responseSettings s;
    if (unitName.isEmpty())
        return s;
    const auto section = readSettingsSection (unitName);
    if (section == nullptr)
        return s;
    const auto& e = *section;
    if (e.hasAttribute ("m_bNormalizeIR"))
        s.normalizeIR = settingBool (e.getStringAttribute ("m_bNormalizeIR"));
    if (e.hasAttribute ("m_bPerceptualNormalization"))
        s.perceptualNormalization = settingBool (e.getStringAttribute ("m_bPerceptualNormalization"));
    if (e.hasAttribute ("m_iLowerPowerClipHz"))
        s.lowerPowerClipHz = settingInt (e.getStringAttribute ("m_iLowerPowerClipHz"));
    if (e.hasAttribute ("m_iUpperPowerClipHz"))
        s.upperPowerClipHz = settingInt (e.getStringAttribute ("m_iUpperPowerClipHz"));
    // The presence of the attribute is the switch: even a value of 0 turns damping on.
    s.extremePowerDamping = e.hasAttribute ("m_fExtremePowerDampingThresholdDb");
    if (s.extremePowerDamping)
    {
        const double v = e.getStringAttribute ("m_fExtremePowerDampingThresholdDb").getDoubleValue();
        s.extremePowerDampingThresholdDb = std::isfinite (v) ? v : 20.0;
    }
    return s;
}
} // namespace tubeforge::tonematch
