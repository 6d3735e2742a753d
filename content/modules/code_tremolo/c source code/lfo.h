/* A sine oscillator whose rate can change while it runs without a jump in its output. */
#define TWO_PI 6.283185307179586

typedef struct
{
    double phase;      /* radians, 0 to 2 pi */
    double increment;  /* radians per sample */
} lfo;

static void lfoSetRate(lfo* o, double hz, double sampleRate)
{
    o->increment = sampleRate > 0.0 ? TWO_PI * hz / sampleRate : 0.0;
}

static double lfoNext(lfo* o)
{
    double value = sin(o->phase);
    o->phase += o->increment;
    if (o->phase >= TWO_PI)
        o->phase -= TWO_PI;
    return value;
}
