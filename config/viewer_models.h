#pragma once
// The viewer models of the "Viewer model" list (ComboBox1): how many slides
// each drum holds. The item text also names the model code and the slide
// format, which are shown only.

namespace velmora::config {

// The drum's slide count of the model at `itemIndex` of ComboBox1; 0 when the
// index names no model (the blank item, no selection, out of range).
constexpr int model_slide_count(int itemIndex)
{
    constexpr int kSlides[] = {10, 14, 17, 21};
    return itemIndex >= 1 && itemIndex <= 4 ? kSlides[itemIndex - 1] : 0;
}

}  // namespace velmora::config
