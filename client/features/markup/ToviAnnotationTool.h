#pragma once

// The live annotation toolbar's tools and inks, with the labels its menus show. The first five
// tools are the mark tools in their order; the eraser removes marks instead of drawing one.

#include <array>
#include <optional>
#include <string_view>

#include "tovi/annotation/ToviInkMark.h"

namespace tovi {

enum class ToviAnnotationTool { pen, highlighter, rectangle, arrow, text, erase };

namespace ToviAnnotationTools {

inline constexpr std::array allTools{ToviAnnotationTool::pen,  ToviAnnotationTool::highlighter,
                                     ToviAnnotationTool::rectangle, ToviAnnotationTool::arrow,
                                     ToviAnnotationTool::text, ToviAnnotationTool::erase};
inline constexpr std::array<std::string_view, 6> toolLabels{"畫筆", "螢光筆", "方框", "箭頭", "文字", "橡皮擦"};
inline constexpr std::array<std::string_view, 5> inkLabels{"紅色", "黃色", "綠色", "藍色", "白色"};

inline std::string_view label(ToviAnnotationTool tool) { return toolLabels[static_cast<std::size_t>(tool)]; }
inline std::string_view label(ToviInkMark::Ink ink) { return inkLabels[static_cast<std::size_t>(ink)]; }

// The tool a label names; nothing for any other text.
inline std::optional<ToviAnnotationTool> named(std::string_view text) {
    for (std::size_t i = 0; i < toolLabels.size(); ++i)
        if (toolLabels[i] == text) return allTools[i];
    return std::nullopt;
}

// The mark tool a drawing tool makes; nothing for the eraser.
inline std::optional<ToviInkMark::Tool> markTool(ToviAnnotationTool tool) {
    if (tool == ToviAnnotationTool::erase) return std::nullopt;
    return ToviInkMark::allTools[static_cast<std::size_t>(tool)];
}

} // namespace ToviAnnotationTools
} // namespace tovi
