/*
 * Cuts one full-display window into strips. The constructor opens the window and sets remaining_
 * to the display, a panel call takes its strip off one side of remaining_, and central fills what
 * is left without shrinking it, so it belongs after the panels. Sizes outlive the RootArea in the
 * context's storage under a hash of the panel's id, so ids must be distinct and stay the same
 * between frames. A size measured or dragged in one frame shows in the next.
 */
#include "ui/panels.hpp"

#include <algorithm>

namespace varlo::ui {

namespace {

constexpr ImGuiWindowFlags root_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoBackground;

struct PanelMemory {
    float size = -1.0f;  // width of a side panel, measured height of a top or bottom one
};

void draw_child(const std::string& id, ImRect rect, const std::function<void()>& body) {
    ImGui::SetCursorScreenPos(rect.Min);
    // Padded on every side, so what is laid against the right edge keeps
    // the same margin as what starts at the left.
    ImGui::BeginChild(id.c_str(), rect.GetSize(), false,
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysUseWindowPadding);
    body();
    ImGui::EndChild();
}

}  // namespace

RootArea::RootArea(UiContext& context) : context_(context) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##root area", nullptr, root_flags);
    // Popped right after Begin, so the zero padding holds for the root window alone and the panels
    // keep the style's padding.
    ImGui::PopStyleVar(2);
    remaining_ = ImRect(ImVec2(0.0f, 0.0f), io.DisplaySize);
}

RootArea::~RootArea() { ImGui::End(); }

void RootArea::panel(const PanelSpec& spec, const std::function<void()>& body) {
    PanelMemory& memory = context_.data<PanelMemory>(ImHashStr(spec.id.c_str()));
    const ImGuiStyle& style = ImGui::GetStyle();
    if (spec.side == PanelSide::top || spec.side == PanelSide::bottom) {
        // The stored size starts at -1, so with a minimum of 20 the first strip is 20 high;
        // contents measuring 44 with a padding of 8 then store 60 for the next frame. The space
        // left caps the strip last, even below its minimum.
        const float height = std::min(std::max(memory.size, spec.min_size), remaining_.GetHeight());
        ImRect rect = remaining_;
        if (spec.side == PanelSide::top) {
            rect.Max.y = rect.Min.y + height;
            remaining_.Min.y = rect.Max.y;
        } else {
            rect.Min.y = rect.Max.y - height;
            remaining_.Max.y = rect.Min.y;
        }
        draw_child(spec.id, rect, [&] {
            // The group turns the whole body into one item, whose rectangle is the height to
            // remember.
            ImGui::BeginGroup();
            body();
            ImGui::EndGroup();
            memory.size = ImGui::GetItemRectSize().y + 2.0f * style.WindowPadding.y;
        });
        return;
    }
    if (memory.size < 0.0f) memory.size = spec.default_size;
    // std::clamp needs an upper bound no lower than the lower one, hence the inner max: with 50
    // points left and a minimum of 80 the panel stays 80 wide and remaining_ gets a width of -30,
    // which the splitter code below raises to 0.
    memory.size = std::clamp(memory.size, spec.min_size, std::max(spec.min_size, remaining_.GetWidth()));
    ImRect rect = remaining_;
    if (spec.side == PanelSide::left) {
        rect.Max.x = rect.Min.x + memory.size;
        remaining_.Min.x = rect.Max.x;
    } else {
        rect.Min.x = rect.Max.x - memory.size;
        remaining_.Max.x = rect.Min.x;
    }
    draw_child(spec.id, rect, body);
    if (!spec.resizable) return;
    // The inner edge is a splitter: dragging it moves the edge, the panel
    // taking the change and the central area giving it.
    const float edge = spec.side == PanelSide::left ? rect.Max.x : rect.Min.x;
    const ImRect handle(ImVec2(edge - 2.0f, rect.Min.y), ImVec2(edge + 2.0f, rect.Max.y));
    const std::string handle_id = spec.id + "##splitter";
    const ImGuiID id = ImGui::GetID(handle_id.c_str());
    float panel_size = memory.size;
    float other = std::max(0.0f, remaining_.GetWidth());
    // The splitter takes the size on its left first, so a right panel is passed second. Only the
    // panel's new size is kept; remaining_ is already cut for this frame.
    float* first = spec.side == PanelSide::left ? &panel_size : &other;
    float* second = spec.side == PanelSide::left ? &other : &panel_size;
    const float first_min = spec.side == PanelSide::left ? spec.min_size : 0.0f;
    const float second_min = spec.side == PanelSide::left ? 0.0f : spec.min_size;
    ImGui::SplitterBehavior(handle, id, ImGuiAxis_X, first, second, first_min, second_min, 0.0f);
    memory.size = panel_size;
}

void RootArea::central(const std::function<void()>& body) {
    draw_child("##central area", remaining_, [&] {
        ImGui::BeginGroup();
        body();
        ImGui::EndGroup();
    });
}

}  // namespace varlo::ui
