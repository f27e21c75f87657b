#pragma once
// What a screenshot holds, read with Qt.
#include <string>

namespace vask::test {

// How many different colours a PNG holds (0 when it cannot be read), and its size.
struct PictureFacts {
    int width = 0;
    int height = 0;
    int colours = 0;
};
PictureFacts picture_facts(const std::string& png_path);

}  // namespace vask::test
