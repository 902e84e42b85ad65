// Syllable segmentation by byte classes: defined inline in kana_segment.h,
// so that the format loop compiles it in place.
#include "kana/kana_segment.h"
