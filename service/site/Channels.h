// The ten channels of the service; the client's channel buttons carry the same names.
#pragma once

#include <array>
#include <string_view>

namespace quendrix::service {

inline constexpr int kChannelCount = 10;

// The channel whose page offers documents for download and links that open new windows.
inline constexpr int kDocumentsChannel = 7;

inline constexpr std::array<std::string_view, kChannelCount> kChannelNames = {
    "首页",     "行业资讯", "政策法规", "市场行情", "供求信息",
    "企业名录", "展会动态", "技术资料", "专题报道", "会员服务",
};

}  // namespace quendrix::service
