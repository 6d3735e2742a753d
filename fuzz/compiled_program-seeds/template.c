/* A circuit written in C. The host compiles this file when the module loads and calls processMono or
 * processStereo once per sample.
 *
 * What the program sees:
 * - no standard library and no system headers: only the functions strcmp, malloc, free, sin, cos and logline
 *   (declared below) and files included from the module ("#include \"name.h\"");
 * - tFLOAT, defined by the host as float_huh (single precision instance) or double_huh (double precision);
 * - one input port and one output port, each a pair of floats (left, right), handed over by hookUpInport and
 *   hookUpOutport;
 * - parameters: the names in g_pcAllDoubleParameters and g_pcAllIntParameters (separated by one blank) become
 *   parameters of the circuit; the host asks their initial values with getParameterDouble/getParameterInt and sends
 *   every change with setParameterDouble/setParameterInt;
 * - start receives the sample rate before processing begins; initProgram and wrapupProgram (optional) run once after
 *   compiling and once before the program is released.
 */

#define float_huh float
#define double_huh double
typedef tFLOAT sample;

int strcmp(const char* a, const char* b);
double sin(double x);
double cos(double x);
void logline(const char* text);

char g_pcAllDoubleParameters[] = "gain";
char g_pcAllIntParameters[] = "";

static float silence[2];
static float* input = silence;   /* input[0] left, input[1] right */
static float* output = silence;
static double gain = 1.0;
static double sampleRate = 48000.0;

void hookUpInport(int port, float* pair)
{
    if (port == 0)
        input = pair;
}

void hookUpOutport(int port, float* pair)
{
    if (port == 0)
        output = pair;
}

int getParameterDouble(const char* name, double* value)
{
    if (strcmp(name, "gain") == 0)
    {
        *value = gain;
        return 0;
    }
    return 1;
}

int getParameterInt(const char* name, int* value)
{
    (void) name;
    (void) value;
    return 1;
}

void setParameterDouble(const char* name, double* value)
{
    if (strcmp(name, "gain") == 0)
        gain = *value;
}

void setParameterInt(const char* name, int* value)
{
    (void) name;
    (void) value;
}

void start(double* rate)
{
    sampleRate = *rate;
}

void stop(void)
{
}

void processMono(void)
{
    sample x = (sample) input[0];
    output[0] = (float) (x * (sample) gain);
    output[1] = output[0];
}

void processStereo(void)
{
    output[0] = (float) ((sample) input[0] * (sample) gain);
    output[1] = (float) ((sample) input[1] * (sample) gain);
}
