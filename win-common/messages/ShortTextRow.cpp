// The short text table, searched in order.
#include "win-common/messages/ShortTextRow.h"

namespace QLCOMMON {
namespace {

// clang-format off
constexpr ShortTextRow kRows[] = {
    {0, {L"", L""}},
    {1, {L"Quillora Remote Desktop", L"Quillora リモートデスクトップ"}},
    {2, {L"This will disconnect the remote desktop session.\n\nDuring the disconnecting process, the program keeps on running.\nIf you sign on (or log on) again, you can start again from the status just before you quitted the remote desktop.", L"リモート デスクトップ セッションを切断します。\n\n切断している間も、プログラムは実行し続けます。\n再度サインイン(ログオン)すれば、リモートデスクトップを終了する直前の状態から、作業を再開できます。"}},
    {3, {L"Full Screen", L"フルスクリーン"}},
    {4, {L"Custom", L"カスタム"}},
    {6, {L"Quillora viewer", nullptr}},
    {5, {L"Please use the following input ranges:\nWidth:200 to 8192\nHeight:200 to 8192", L"解像度は以下の範囲内で入力してください。\n\n幅:200～8192 まで\n高さ:200～8192 まで"}},
    {7, {L"Enter port in the range of 0 to 65535.", L"ポートは 0 ～ 65535 の範囲で入力してください。"}},
    {8, {L"ID", L"ID"}},
    {9, {L"Target PC", L"接続先機器"}},
    {10, {L"IP Address", L"IPアドレス"}},
    {11, {L"Group", L"グループ"}},
    {12, {L"Type", L"タイプ"}},
    {13, {L"Select one host at a time.", L"ホストは一つずつ選んでください。"}},
    {14, {L"To continue connection sequence, information on this device must be registered with the Server.\nAfter registration, connections from devices other than this one will not be possible.\n\nNo information violating user privacy is required.\n - Only basic device information required for restricting the connecting device is collected, and is registered in an unrestorable format.\n - No personal identifying information is collected.\n\nDo you want to register information for this device ?", L"接続を続けるためには、この端末の情報を サーバ に登録する必要があります。\n登録が完了すると、この端末以外からは接続できなくなります。\n\nお客様のプライバシーを侵害することはありません。\n・サーバ には、接続端末を制限するのに必要な、端末に関する基本的な情報だけが登録されます。\n・個人を特定するような情報は収集されません。\n\nこの端末の情報を登録しますか？"}},
    {15, {L"Information for restricting the device registered with the Server.\n\nLogging in to the Server.", L"利用端末を限定するための情報が サーバ に登録されました。\n\nサーバ へログインします。"}},
    {16, {L"login successfully.", L"ログインに成功しました。"}},
    {17, {L"logout successfully", L"ログアウトに成功しました。"}},
    {18, {L"Start remote connection successfully", L"リモート接続を開始しました。"}},
    {19, {L"Remote connection stopped", L"リモート接続を停止しました。"}},
    {20, {L"Start base connection successfully", L"基本接続を開始しました。"}},
    {21, {L"Base connection stopped", L"基本接続を停止しました。"}},
    {25, {L"The security certificate was issued by a trusted certificate authority.", L"証明書は、信頼された認証機関から発行されています。"}},
    {26, {L"The security certificate was not issued by a trusted certificate authority.", L"証明書が、信頼された認証機関から発行されていません。"}},
    {27, {L"The security certificate date is valid.", L"証明書の日付は有効です。"}},
    {28, {L"The security certificate has expired or is not yet valid.", L"証明書の有効期限が切れたか、まだ有効になっていません。"}},
    {29, {L"The security certificate has a valid name matching the name of the Server.", L"証明書のサーバ名は有効です。"}},
    {30, {L"The name on the security certificate is invalid or does not match the name of the Server.", L"証明書のサーバ名が無効であるか、または一致しません。"}},
    {22, {L"o", L"○"}},
    {23, {L"x", L"×"}},
    {24, {L"Do you want to proceed?", L"続行しますか？"}},
    {31, {L"USB key detected. Reading settings...", L"USBキーを検出しました。設定を読み込み中です。"}},
};
// clang-format on

} // namespace

constinit const std::span<const ShortTextRow> kShortTextRows{kRows};

} // namespace QLCOMMON
