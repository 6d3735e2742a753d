/*
 * Turns a number, boolean or decimal text into a finite double, and reports failure for anything
 * else.
 */
#include "framework/numericvalue.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tubeforge
{
// Use number only after a true result, since a failed call may already have overwritten it.
bool finiteNumberOf (const juce::var& value, double& number)
{
    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
        number = (double) value;
    else if (value.isString())
    {
        const auto text = value.toString().trim().toStdString();
        // Decimal numbers only: strtod would also take "inf", "nan" and hexadecimal forms.
        if (text.empty() || text.find_first_not_of ("+-0123456789.eE") != std::string::npos)
            return false;
        char* end = nullptr;
        errno = 0;
        number = std::strtod (text.c_str(), &end);
        // "1-2" passes the character check, but parsing stops after the 1, so it is refused here.
        if (end != text.c_str() + text.size() || errno == ERANGE)
            return false;
    }
    else
        return false;
    return std::isfinite (number);
}
} // namespace tubeforge
