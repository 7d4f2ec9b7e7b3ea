// Texts that both windows show: one place, so that they never drift apart.
#pragma once

namespace quendrix {

inline constexpr char kSkinFailed[] = "Quendrix用户服务终端 皮肤调用出错";
inline constexpr char kExitQuestion[] = "您确定要退出Quendrix用户服务终端吗？";
inline constexpr char kExitCaption[] = "Quendrix提示您";

}  // namespace quendrix
