/* Tremolo: the level follows a sine at "rate" Hz; "depth" 0 leaves it alone, 1 swings it to silence. */

#define float_huh float
#define double_huh double
typedef tFLOAT sample;

/* The host supplies strcmp and sin, so both are declared here instead of coming from a system
   header. */
int strcmp(const char* a, const char* b);
double sin(double x);

/* A sine oscillator whose rate can change while it runs without a jump in its output. */
#define TWO_PI 6.283185307179586

typedef struct
{
    double phase;      /* radians, 0 to 2 pi */
    double increment;  /* radians per sample */
} lfo;

static void lfoSetRate(lfo* o, double hz, double sampleRate)
{
    /* A sample rate of zero or below gives increment 0, which holds the phase still instead of
       dividing by zero. 5 Hz at 48000 gives about 0.00065 radians per sample. */
    o->increment = sampleRate > 0.0 ? TWO_PI * hz / sampleRate : 0.0;
}

static double lfoNext(lfo* o)
{
    double value = sin(o->phase);
    o->phase += o->increment;
    /* One subtraction is enough while the increment stays below a full turn; 20 Hz at 48000 adds
       only about 0.0026. */
    if (o->phase >= TWO_PI)
        o->phase -= TWO_PI;
    return value;
}


char g_pcAllDoubleParameters[] = "rate depth";
char g_pcAllIntParameters[] = "";

static float silence[2];
static float* input = silence;
static float* output = silence;
static double rate = 5.0;
static double depth = 0.5;
static double sampleRate = 48000.0;
static lfo oscillator;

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

/* Returns the variable's own address, so reading and writing share one lookup, and
   setParameterDouble can tell the two ranges apart by comparing pointers. An unknown name gives 0. */
static double* find(const char* name)
{
    if (strcmp(name, "rate") == 0)
        return &rate;
    if (strcmp(name, "depth") == 0)
        return &depth;
    return 0;
}

int getParameterDouble(const char* name, double* value)
{
    double* p = find(name);
    if (!p)
        return 1;
    *value = *p;
    return 0;
}

int getParameterInt(const char* name, int* value)
{
    return 1;
}

void setParameterDouble(const char* name, double* value)
{
    double* p = find(name);
    double v = *value;
    if (!p)
        return;
    if (p == &rate)
        v = v < 0.05 ? 0.05 : (v > 20.0 ? 20.0 : v);
    else
        v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    *p = v;
    /* Only the increment changes, not the phase, so the sine continues from where it was. */
    lfoSetRate(&oscillator, rate, sampleRate);
}

void setParameterInt(const char* name, int* value)
{
}

void start(double* r)
{
    sampleRate = *r;
    oscillator.phase = 0.0;
    lfoSetRate(&oscillator, rate, sampleRate);
}

void stop(void)
{
}

static sample level(void)
{
    /* At depth 0.5 a sine of 1 gives gain 1, 0 gives 0.75 and -1 gives 0.5. */
    return (sample) (1.0 - depth * 0.5 * (1.0 - lfoNext(&oscillator)));
}

void processMono(void)
{
    sample g = level();
    output[0] = (float) ((sample) input[0] * g);
    output[1] = output[0];
}

void processStereo(void)
{
    /* Called once per sample because each call advances the oscillator; both channels share the
       result. */
    sample g = level();
    output[0] = (float) ((sample) input[0] * g);
    output[1] = (float) ((sample) input[1] * g);
}
