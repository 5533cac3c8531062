// The built-in reference-code messages. Texts are kept exactly as shipped,
// typos and spacing included: support staff and users quote them verbatim.
#include "win-common/messages/ReferenceMessageRow.h"

#include "win-common/messages/ReferenceCodes.h"

namespace QLCOMMON {
namespace {

// Long user texts that several rows share.
constexpr wchar_t U1_EN[] =
    L"Failed to connect to the Quillora server [%s : %d]\n\nPlease check the followings:\n-Internet access is available\n-If Proxy use is necessary in your network, check the \"Use proxy\" in the HTTP Proxy setting\n-Quillora connection is allowed by any security software";
constexpr wchar_t U1_JA[] =
    L"クイローラサーバ[%s : %d] に接続できませんでした。\n\n以下の内容を確認してください。\n・インターネットに接続できること\n・Proxyの利用が必要なネットワークでは、HTTP Proxyを「利用する」設定をオンにすること\n・セキュリティソフトによってクイローラサーバへの接続が許可されていること";
constexpr wchar_t U2_EN[] =
    L"HTTP Proxy [%s : %d] authentication failed.\n\nEnter the correct information of username, password of the proxy server in the HTTP Proxy setting of the client program.";
constexpr wchar_t U2_JA[] =
    L"HTTP Proxy[%s : %d]の認証に失敗しました。\n\nクライアントプログラムのHTTP Proxy設定で、Proxyサーバのユーザ名、パスワードに、正しい情報を入力してください。";
constexpr wchar_t U3_EN[] =
    L"Connection with Quillora server timed out.\n\nPlease check the followings:\n-HTTP Proxy host and port number are correct\n-Internet access is available\n-If Proxy use is unnecessary in your network, remove the check in \"Use proxy\" setting in the HTTP Proxy\n-The connection is not blocked by any security software.";
constexpr wchar_t U3_JA[] =
    L"クイローラサーバへの接続がタイムアウトしました。\n\n以下の内容を確認してください。\n・HTTP Proxyのホストとポートが正しいこと\n・インターネットに接続できること\n・Proxyの利用が不要なネットワークでは、HTTP Proxyを「利用する」設定をオフにすること\n・セキュリティソフトによって接続がブロックされていないこと。";
constexpr wchar_t U4_EN[] = L"ql-agent-gui\n\nFailed to start the ql-agent-gui application.";
constexpr wchar_t U4_JA[] = L"ql-agent-gui\n\nql-agent-guiアプリケーション起動に失敗しました。";
constexpr wchar_t U5_EN[] = L"QL-Agent-Gui\n\nFailed to start the ql-agent-gui application.";
constexpr wchar_t U5_JA[] = L"QL-Agent-Gui\n\nql-agent-guiアプリケーション起動に失敗しました。";
constexpr wchar_t U6_EN[] =
    L"A problem occurred during communication with Quillora.\n\nPlease check the followings:\n-Restart the remote device and the target PC\n-Any security software does not restrict the communication of Quillora.";
constexpr wchar_t U6_JA[] =
    L"クイローラの通信に問題が発生しました。\n\n以下の内容を確認してください。\n・手元端末と対象機器(接続先機器)の再起動\n・セキュリティソフトによって、クイローラの通信が制限されていないこと";
constexpr wchar_t U7_EN[] =
    L"Connection with Quillora server timed out.\n\nPlease check the followings :\n-Internet access is available\n-HTTP Proxy host and port number are correct\n-If Proxy use is unnecessary in your network, remove the check in \"Use proxy\" setting in the HTTP Proxy\n-The connection is not blocked by any security software.";
constexpr wchar_t U7_JA[] =
    L"クイローラサーバへの接続がタイムアウトしました。\n\n以下の内容を確認してください。\n・インターネットに接続できること\n・Proxyを利用するネットワークでは、HTTP Proxyのホストとポートが正しいこと\n・Proxyの利用が不要なネットワークでは、HTTP Proxyを「利用する」設定をオフにすること\n・セキュリティソフトによって接続がブロックされていないこと";
constexpr wchar_t U8_EN[] =
    L"Failed to connect to the HTTP Proxy [%s : %d]\n\nPlease check the followings:\n-HTTP Proxy host and port number are correct\n-If Proxy use is unnecessary in your network, remove the check in \"Use proxy\" setting in the HTTP Proxy\n-Quillora connection is allowed by any security software.";
constexpr wchar_t U8_JA[] =
    L"HTTP Proxy[%s : %d] に接続できませんでした。\n\n以下の内容を確認してください。\n・HTTP Proxyのホストとポートが正しいこと\n・Proxyの利用が不要なネットワークでは、HTTP Proxyを「利用する」設定をオフにすること\n・セキュリティソフトによってクイローラサーバへの接続が許可されていること。";
constexpr wchar_t U9_EN[] =
    L"Detected a problem in SSL security certificate information. The connection is terminating.\n\nPlease check the followings:\n-Internet access is available\n-Correct date and time display\n\nIf the error does not resolve, inform your account manager the error content.\n\n";
constexpr wchar_t U9_JA[] =
    L"SSLセキュリティ証明書情報に問題を確認しました。接続を終了します。\n\n以下の内容を確認してください。\n・インターネットに接続できること\n・対象機器(接続先機器)の日時表示が正しいこと\n\nエラーが解消しない場合は、貴社のアカウント管理者に、エラーの内容とエラーが発生したことをお伝えください。\n\n";
constexpr wchar_t U10_EN[] =
    L"Failed to connect to the HTTP Proxy [%s : %d]\n\nPlease check the followings:\n-HTTP Proxy host and port number are correct\n-If Proxy use is unnecessary in your network, remove the check in \"Use proxy\" setting in the HTTP Proxy\n-Quillora connection is allowed by any security software";
constexpr wchar_t U10_JA[] =
    L"HTTP Proxy[%s : %d] に接続できませんでした。\n\n以下の内容を確認してください。\n・HTTP Proxyのホストとポートが正しいこと\n・Proxyの利用が不要なネットワークでは、HTTP Proxyを「利用する」設定をオフにすること\n・セキュリティソフトによってクイローラサーバへの接続が許可されていること";
constexpr wchar_t U11_EN[] =
    L"Failed to connect to the Quillora server [%s]\n\nPlease check the followings:\n-Internet access is available\n-If Proxy use is necessary in your network, check the \"Use proxy\" in the HTTP Proxy setting\n-Quillora connection is allowed by any security software.";
constexpr wchar_t U11_JA[] =
    L"クイローラサーバ[%s] に接続できませんでした。\n\n以下の内容を確認してください。\n・インターネットに接続できること\n・Proxyの利用が必要なネットワークでは、HTTP Proxyを「利用する」設定をオンにすること\n・セキュリティソフトによってクイローラサーバへの接続が許可されていること。";
constexpr wchar_t U12_EN[] =
    L"Your remote desktop session has abnormally terminated.\n\nIf this message recurs, please do the followings:\n-Restart the remote device and the target PC\n-Restart the network devices.";
constexpr wchar_t U12_JA[] =
    L"リモートデスクトップ接続が異常終了しました。\n\n繰り返し発生する場合、以下の内容を実施してください。\n・手元端末と対象機器(接続先機器)の再起動\n・ネットワーク機器の再起動。";
constexpr wchar_t U13_EN[] =
    L"The connection to the Quillora server has been broken.\n\nIf this message recurs, your network access may be unstable. Please restart your device and/or the network device.";
constexpr wchar_t U13_JA[] =
    L"クイローラサーバとのセッションが切断されました。\n\n繰り返し発生する場合、ネットワークが不安定な可能性があります。端末やネットワーク機器を再起動してください。";
constexpr wchar_t U14_EN[] =
    L"The connection to the Quillora server has been broken.\n\nThe reason for disconnection is one of the following:\n-Another connection with the same username has occurred\n-Disconnected by your account manager";
constexpr wchar_t U14_JA[] =
    L"クイローラサーバとのセッションが切断されました。\n\n切断の理由は以下のどちらかです。\n・同じユーザ名による別の接続が発生した\n・アカウント管理者が強制切断を実施した";

// Rows of the program's own table, taken into the registry at start-up.
// clang-format off
constexpr ReferenceMessageRow kAppRows[] = {
    {RC_004_001, nullptr, 0, 601, 0, {L"Unable to get proxy server information from Computer.", L"コンピュータからプロキシサーバー情報を取得できませんでした。"}, {L"Unable to get proxy server information from Computer.", L"コンピュータからプロキシサーバー情報を取得できませんでした。"}},
    {RC_006_011_001, RC_011_001, 0, 141, 1, {L"Error with a response code value is (HTTP status %d).", L"HTTP 接続に失敗しました。 (HTTP Status コード:%d)"}, {U1_EN, U1_JA}},
    {nullptr, nullptr, 400, 0, 0, {L"Authentication info is invalid. (HTTP status 400)", L"認証情報が無効です。(HTTP ステータスコード:400)"}, {L"", L""}},
    {nullptr, nullptr, 401, 0, 0, {L"Authentication failed. (HTTP status 401)", L"認証に失敗しました。(HTTP ステータスコード:401)"}, {L"", L""}},
    {nullptr, nullptr, 403, 141, 1, {L"Failed to connect HTTP. (HTTP Status code:403)", L"HTTP 接続に失敗しました。(HTTP ステータスコード:403)"}, {U1_EN, U1_JA}},
    {nullptr, nullptr, 407, 146, 4, {L"Connected to HTTP Proxy but failed to authentication with BASIC Authentication.", L"HTTP プロキシに接続しましたがBASIC認証で認証失敗しました。(HTTP ステータスコード:407)"}, {U2_EN, U2_JA}},
    {nullptr, nullptr, 408, 143, 0, {L"Connected to ql-core-api but timed out(HTTP Statuscode:408).", L"ql-core-api へ接続しましたが、タイムアウトしました。(HTTP ステータスコード:408)"}, {U3_EN, U3_JA}},
    {nullptr, nullptr, 500, 116, 0, {L"", L""}, {L"Fatal internal error occurred.", L"内部で致命的なエラーが発生しました。"}},
    {nullptr, nullptr, 502, 141, 1, {L"", L""}, {U1_EN, U1_JA}},
    {nullptr, nullptr, 503, 141, 1, {L"", L""}, {U1_EN, U1_JA}},
    {RC_006_011_002, RC_011_002, 0, 604, 0, {L"Unable to read the authen information(ql-gatewayURI, token) of ql-core-api or authen information does not right.", L"ql-core-apiの認証情報（ql-gatewayURI、トークンなど）が読み込めない、または認証情報が不正です。"}, {L"Unable to read the authen information(ql-gatewayURI, token) of ql-core-api or authen information does not right.", L"ql-core-apiの認証情報（ql-gatewayURI、トークンなど）が読み込めない、または認証情報が不正です。"}},
    {RC_006_011_003, RC_011_003, 0, 605, 0, {L"Error that system information cannot be read.", L"システム情報が読み込めません。"}, {L"Error that system information cannot be read.", L"システム情報が読み込めません。"}},
    {RC_007_001, nullptr, 0, 712, 0, {L"Error loading icons from app resources.", L"アプリのリソースからのアイコンロードに失敗しました。"}, {U4_EN, U4_JA}},
    {RC_007_002, nullptr, 0, 713, 0, {L"Error that failed to get the icon image list.", L"アイコンイメージ一覧取得に失敗しました。"}, {U5_EN, U5_JA}},
    {RC_007_003, nullptr, 0, 714, 0, {L"Error that failed to register the icon in the notification area.", L"通知領域へのアイコン登録に失敗しました。"}, {U4_EN, U4_JA}},
    {RC_007_004, nullptr, 0, 715, 0, {L"Error that failed to register the notification in the notification area.", L"通知領域への通知の登録に失敗しました。"}, {U4_EN, U4_JA}},
    {RC_008_001, nullptr, 0, 700, 0, {L"An error that times out if no response is received after 10 seconds.", L"名前付きパイプの通信がタイムアウトしました。"}, {L"An error that times out if no response is received after 10 seconds.", L"名前付きパイプの通信がタイムアウトしました。"}},
    {RC_010_001, nullptr, 0, 701, 0, {L"Failed to send the staus of the connect from ql-agent to ql-agent-gui or parameter ［connect_status］ does not right.", L"ql-agentからql-agent-guiに接続状態送信が失敗、または connect_status パラメータが不正です。"}, {L"An error that is not in the list defined by the connect_status parameter.", L"ql-agentからql-agent-guiに接続状態送信が失敗、または connect_status パラメータが不正です。"}},
    {RC_010_002, nullptr, 0, 116, 0, {L"Fatal internal error occurred.", L"内部で致命的なエラーが発生しました。"}, {L"Fatal internal error occurred.", L"内部で致命的なエラーが発生しました。"}},
    {RC_012_001, nullptr, 0, 702, 0, {U6_EN, U6_JA}, {U6_EN, U6_JA}},
    {RC_013_014_002, RC_014_002, 0, 611, 0, {L"TCP receive buffer buffer overflow.", L"TCP受信バッファがオーバーフローしました。"}, {L"TCP receive buffer buffer overflow.", L"TCP受信バッファがオーバーフローしました。"}},
    {RC_013_014_004, RC_014_004, 0, 613, 0, {L"gRPC receive buffer buffer overflow.", L"gRPC受信バッファがオーバーフローしました。"}, {L"gRPC receive buffer buffer overflow.", L"gRPC受信バッファがオーバーフローしました。"}},
    {RC_018_022_001, RC_022_001, 0, 624, 0, {L"Unable to create gRPC RTT request.", L"通信状況測定のgRPC要求が作成できませんでした。"}, {L"Unable to create gRPC RTT request.", L"通信状況測定のgRPC要求が作成できませんでした。"}},
    {RC_018_022_003, RC_022_003, 0, 626, 0, {L"Failed to send RTT gRPC response.", L"通信状況測定のgRPC応答が送信できませんでした。"}, {L"Failed to send RTT gRPC response.", L"通信状況測定のgRPC応答が送信できませんでした。"}},
    {RC_019_016_000, RC_016_000, 0, 141, 1, {L"Failed to connect to the Quillora server.", L"クイローラサーバ に接続できませんでした。"}, {U1_EN, U1_JA}},
    {RC_019_016_001, RC_016_001, 0, 628, 0, {L"HTTP request cannot be initialized.", L"HTTPリクエストが初期化できません。"}, {L"HTTP request cannot be initialized.", L"HTTPリクエストが初期化できません。"}},
    {RC_019_016_002, RC_016_002, 0, 143, 0, {L"HTTP connection has been timed out.", L"HTTP接続がタイムアウトしました。"}, {U7_EN, U7_JA}},
    {RC_019_016_003, RC_016_003, 0, 629, 0, {L"The connection to HTTP server has been disconnected.", L"HTTPサーバーへの接続が切断されました。"}, {L"The connection to HTTP server has been disconnected.", L"HTTPサーバーへの接続が切断されました。"}},
    {RC_019_016_004, RC_016_004, 0, 141, 1, {L"Unable to connect to Proxy server or HTTP server.", L"プロキシサーバー又はHTTPサーバーへの接続ができませんでした。"}, {U1_EN, U1_JA}},
    {nullptr, nullptr, 1, 142, 4, {L"Unable to connect to Proxy server or HTTP server.", L"プロキシサーバー又はHTTPサーバーへの接続ができませんでした。"}, {U8_EN, U8_JA}},
    {RC_020_001, nullptr, 0, 703, 0, {L"ql-agent-gui sent an unknown request.", L"ql-agent-guiから不明な要求を受信しました。"}, {L"ql-agent-gui sent an unknown request.", L"ql-agent-guiから不明な要求を受信しました。"}},
    {RC_021_001, nullptr, 0, 704, 0, {L"Error unable to initialize TCP client.", L"TCPクライアントを初期化できませんでした。"}, {L"Error unable to initialize TCP client.", L"TCPクライアントを初期化できませんでした。"}},
    {RC_021_002, nullptr, 0, 705, 0, {L"Error unable to connect to TCP server.", L"TCPサーバーに接続できませんでした。"}, {L"Error unable to connect to TCP server.", L"TCPサーバーに接続できませんでした。"}},
    {RC_029_001, nullptr, 0, 706, 0, {L"Error that named pipe cannot be created.", L"名前付きパイプの作成に失敗しました。"}, {L"Error that named pipe cannot be created.", L"名前付きパイプの作成に失敗しました。"}},
    {RC_029_002, nullptr, 0, 707, 0, {L"Error that named pipe cannot listen.", L"名前付きパイプの待ち受けができません。"}, {L"Error that named pipe cannot be listened.", L"名前付きパイプの待ち受けができません。"}},
    {RC_029_003, nullptr, 0, 708, 0, {L"Error that named pipe cannot open.", L"名前付きパイプが開けませんでした。"}, {L"Error that named ppipe cannot open.", L"名前付きパイプが開けませんでした。"}},
    {RC_029_004, nullptr, 0, 709, 0, {L"Failed to read on named pipe.", L"名前付きパイプから読み込みできませんでした。"}, {L"Failed to read on named pipe.", L"名前付きパイプから読み込みできませんでした。"}},
    {RC_029_005, nullptr, 0, 710, 0, {L"Failed to write on named pipe.", L"名前付きパイプに書き込みできませんでした。"}, {L"Failed to write on named pipe.", L"名前付きパイプに書き込みできませんでした。"}},
    {RC_029_006, nullptr, 0, 711, 0, {L"Failed to peek on name pipe.", L"名前付きパイプからピークできませんでした。"}, {L"Failed to peek on name pipe.", L"名前付きパイプからピークできませんでした。"}},
};
// clang-format on

// Rows the registry starts with.
// clang-format off
constexpr ReferenceMessageRow kRegistryRows[] = {
    {RC_000_001, nullptr, 0, 114, 0, {L"Memory allocation error.", L"メモリーの確保に失敗しました。"}, {L"Memory allocation error.", L"メモリーの確保に失敗しました。"}},
    {RC_000_002, nullptr, 0, 44, 0, {L"Unable to query server certificate.Certificates are not issued by trusted authorities.Certificate has expired.The domain name registered in the certificate file does not match the server address that verifying.", L"サーバーの証明書が照会できません。\n\n証明書は信頼できる機関により発行されません。\n\n証明書の有効期限が切れています。\n\n証明書ファイルに登録されているドメイン名は検証しているサーバーアドレスと一致しません。"}, {U9_EN, U9_JA}},
    {nullptr, nullptr, 1, 44, 6, {L"Error unable to query server certificate.", L"サーバーの証明書が照会できません。"}, {L"There is a problem with the security certificate.", L"SSLセキュリティ証明書に問題があります。"}},
    {nullptr, nullptr, 2, 43, 6, {L"The security certificate was not issued by a trusted certificate authority.", L"証明書が、信頼された認証機関から発行されていません。"}, {L"The security certificate was not issued by a trusted certificate authority.", L"証明書が、信頼された認証機関から発行されていません。"}},
    {nullptr, nullptr, 3, 43, 6, {L"The security certificate has expired or is not yet valid.", L"証明書の有効期限が切れたか、まだ有効になっていません。"}, {L"The security certificate has expired or is not yet valid.", L"証明書の有効期限が切れたか、まだ有効になっていません。"}},
    {nullptr, nullptr, 4, 43, 6, {L"The name on the security certificate is invalid or does not match the name of the Server.", L"証明書のサーバ名が無効であるか、または一致しません。"}, {L"The name on the security certificate is invalid or does not match the name of the Server.", L"証明書のサーバ名が無効であるか、または一致しません。"}},
    {nullptr, nullptr, 5, 141, 4, {L"Failed to connect to the Quillora server", L"クイローラサーバ に接続できませんでした。"}, {U10_EN, U10_JA}},
    {RC_000_003, nullptr, 0, 118, 2, {L"Unable to connect to ql-gateway.", L"ql-gatewayとの接続不可。"}, {U11_EN, U11_JA}},
    {nullptr, nullptr, -300, 88, 0, {L"An error occurred in receiving the response from ql-gateway. (GRPCCODE::PERMISSION_DENIED)", L"ql-gatewayからエラーを受信しました。 (GRPCCODE::PERMISSION_DENIED)"}, {U12_EN, U12_JA}},
    {nullptr, nullptr, -299, 190, 0, {L"Disconnected ql-gateway. (GRPCCODE::INVALID_ARGUMENT)", L"ql-gatewayへの接続が切断されました。 (GRPCCODE::INVALID_ARGUMENT)"}, {U13_EN, U13_JA}},
    {nullptr, nullptr, -100, 191, 0, {L"Received CANCEL from ql-gateway.", L"ql-gatewayから CANCEL を受信しました。"}, {U14_EN, U14_JA}},
    {nullptr, nullptr, -96, 143, 0, {L"Disconnected ql-gateway. (GRPCCODE::DEADLINE_EXCEEDED)", L"ql-gatewayへの接続が切断されました。 (GRPCCODE::DEADLINE_EXCEEDED)"}, {U3_EN, U3_JA}},
    {nullptr, nullptr, -95, 118, 2, {L"Unable to connect to ql-gateway. (GRPCCODE::UNAVAILABLE)", L"ql-gatewayに接続できませんでした。 (GRPCCODE::UNAVAILABLE)"}, {U13_EN, U13_JA}},
    {nullptr, nullptr, -94, 190, 0, {L"An error occurred in receiving the response from ql-gateway. (GRPCCODE::INTERNAL)", L"ql-gatewayからエラーを受信しました。 (GRPCCODE::INTERNAL)"}, {U13_EN, U13_JA}},
    {nullptr, nullptr, -93, 190, 0, {L"Unable to connect to ql-gateway. (GRPCCODE::UNKNOWN)", L"ql-gatewayに接続できませんでした。 (GRPCCODE::UNKNOWN)"}, {U13_EN, U13_JA}},
    {RC_000_004, nullptr, 0, 190, 0, {L"Received an error that the token is invalid.", L"トークンが無効である応答を受信しました。"}, {U13_EN, U13_JA}},
    {RC_000_005, nullptr, 0, 506, 0, {L"Failed to establish remote connection.", L"リモート接続に失敗しました"}, {L"Failed to establish remote connection.", L"リモート接続に失敗しました"}},
    {RC_000_007, nullptr, 0, 507, 0, {L"Failed to send message via a named pipe.", L"名前付きパイプ経由でメッセージ送信に失敗しました。"}, {L"Failed to send message via a named pipe.", L"名前付きパイプ経由でメッセージ送信に失敗しました。"}},
    {RC_000_009, nullptr, 0, 508, 0, {L"Unable to read the value from setting.", L"設定から値が読み込めません。"}, {L"Unable to read the value from setting.", L"設定から値が読み込めません。"}},
    {RC_000_012, nullptr, 0, 509, 0, {L"Unable to save the setting.", L"設定を保存できません。"}, {L"Unable to save the setting. The password received from the server is used until the service stops; log in again with the new password.", L"設定を保存できません。サーバーから受信したパスワードはサービスが停止するまで使用されます。新しいパスワードで再度ログインしてください。"}},
    {RC_017_001, nullptr, 0, 510, 0, {L"Unable to initialize grpc client.", L"gRPCクライアントを初期化できません。"}, {L"Unable to initialize grpc client.", L"gRPCクライアントを初期化できません。"}},
};
// clang-format on

} // namespace

constinit const std::span<const ReferenceMessageRow> kAppMessageRows{kAppRows};
constinit const std::span<const ReferenceMessageRow> kRegistryMessageRows{kRegistryRows};

} // namespace QLCOMMON
