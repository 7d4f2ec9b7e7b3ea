// The rules for the fields a user sends: the client checks them before sending, the local
// service checks them again on receipt. Lengths count GB18030 bytes (a Chinese character 2).
#pragma once

#include <optional>
#include <string_view>

namespace quendrix::rules {

inline constexpr char kEmptyLogin[] = "用户名和密码不能为空";
inline constexpr char kBarInLogin[] = "用户名和密码不能包含字符|";
inline constexpr char kBadName[] = "请正确填写姓名,长度为2-5个汉字";
inline constexpr char kBadPassword[] = "请正确填写密码,长度为6-16个字符";
inline constexpr char kPasswordsDiffer[] = "两次密码输入不一致,请重新填写";
inline constexpr char kBarInSignUp[] = "姓名和密码不能包含字符|";
inline constexpr char kBadTelephone[] = "请正确填写电话号码,长度为7-11个数字";
inline constexpr char kBarInTelephone[] = "电话号码不能包含字符|";

// A sign-up name: 2 to 10 bytes (up to five Chinese characters).
bool nameLengthOk(std::string_view name);
// A password: 6 to 16 bytes.
bool passwordLengthOk(std::string_view password);
// A telephone number as the retrieval field takes it: 7 to 11 bytes.
bool telephoneLengthOk(std::string_view telephone);
// A telephone number as the service keeps it: 7 to 11 ASCII digits.
bool telephoneDigitsOk(std::string_view telephone);
// The request's field separator: in a field it would shift the fields the service reads.
bool hasFieldSeparator(std::string_view text);

// The field at fault and the message that says why.
// user and password are the login's; name and newPassword the sign-up's.
enum class Field { user, password, name, newPassword, telephone };
struct Fault {
    Field field;
    const char* message;
};

// The login's fields: both filled, neither with the separator.
std::optional<Fault> checkLogin(std::string_view user, std::string_view password);
// The sign-up's fields, in the order the user reads them; the repeated password must be the
// same text code unit for code unit (no normalisation: full-width digits are other digits).
std::optional<Fault> checkSignUp(std::string_view name, std::string_view password,
                                 std::string_view repeated);
// The retrieval's telephone number.
std::optional<Fault> checkRetrieval(std::string_view telephone);

}  // namespace quendrix::rules
