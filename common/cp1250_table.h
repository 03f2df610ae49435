#pragma once
// Windows-1250 bytes 80h to FFh (index byte - 80h) as Unicode code points.
extern const char16_t kCp1250High[128];
