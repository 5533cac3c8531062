#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/empty.pb.h>

#include "proto/quillora.pb.h"

namespace {

const google::protobuf::FileDescriptor* Schema()
{
    return ql::Chunk::descriptor()->file();
}

TEST(QuilloraProtoTest, ServiceHasTheSevenMethodsWithTheirPathsAndKinds)
{
    struct Method {
        const char* name;
        const char* input;
        const char* output;
        bool clientStreaming;
        bool serverStreaming;
    };
    const Method expected[] = {
        {"PreViewerRemoteConnection", "google.protobuf.Empty", "google.protobuf.Empty", false, false},
        {"ViewerBaseConnection", "google.protobuf.Empty", "ql.ViewerBaseConnectionResponse", true, true},
        {"ViewerRemoteConnection", "ql.Chunk", "ql.Chunk", true, true},
        {"AgentBaseConnection", "google.protobuf.Empty", "ql.AgentBaseConnectionResponse", true, true},
        {"AgentRemoteConnection", "ql.Chunk", "ql.Chunk", true, true},
        {"RTT", "ql.RTTMeasure", "ql.RTTMeasure", true, true},
        {"SendCommunicationStatus", "google.protobuf.Empty", "ql.RTTStatus", false, true},
    };
    ASSERT_EQ(Schema()->service_count(), 1);
    const google::protobuf::ServiceDescriptor* service = Schema()->service(0);
    EXPECT_EQ(service->full_name(), "ql.QuilloraGateway");
    ASSERT_EQ(service->method_count(), 7);
    for (int i = 0; i < 7; ++i) {
        const google::protobuf::MethodDescriptor* method = service->method(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(method->name(), expected[i].name);
        EXPECT_EQ("/" + service->full_name() + "/" + method->name(),
                  std::string("/ql.QuilloraGateway/") + expected[i].name);
        EXPECT_EQ(method->input_type()->full_name(), expected[i].input);
        EXPECT_EQ(method->output_type()->full_name(), expected[i].output);
        EXPECT_EQ(method->client_streaming(), expected[i].clientStreaming);
        EXPECT_EQ(method->server_streaming(), expected[i].serverStreaming);
    }
}

TEST(QuilloraProtoTest, HeaderAndMessagesInDeclarationOrder)
{
    EXPECT_EQ(Schema()->name(), "quillora.proto");
    EXPECT_EQ(Schema()->package(), "ql");
    EXPECT_EQ(Schema()->options().go_package(), ".;pb");
    ASSERT_EQ(Schema()->dependency_count(), 1);
    EXPECT_EQ(Schema()->dependency(0)->name(), "google/protobuf/empty.proto");
    const char* names[] = {"ViewerBaseConnectionResponse",
                           "Agent",
                           "Chunk",
                           "AgentBaseConnectionResponse",
                           "RTTMeasure",
                           "RTTStatus",
                           "ClientStatus",
                           "GatewayStatus"};
    ASSERT_EQ(Schema()->message_type_count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Schema()->message_type(i)->name(), names[i]);
    }
}

TEST(QuilloraProtoTest, FieldsHaveTheirNumbersAndTypes)
{
    using FD = google::protobuf::FieldDescriptor;
    struct Field {
        const char* message;
        const char* name;
        int number;
        FD::Type type;
    };
    const Field fields[] = {
        {"ql.ViewerBaseConnectionResponse", "agents", 1, FD::TYPE_MESSAGE},
        {"ql.Agent", "accountId", 1, FD::TYPE_INT64},
        {"ql.Agent", "name", 2, FD::TYPE_STRING},
        {"ql.Agent", "groupName", 3, FD::TYPE_STRING},
        {"ql.Agent", "status", 4, FD::TYPE_BOOL},
        {"ql.Chunk", "data", 1, FD::TYPE_BYTES},
        {"ql.AgentBaseConnectionResponse", "remoteConnectionSessionId", 1, FD::TYPE_STRING},
        {"ql.AgentBaseConnectionResponse", "dstPort", 2, FD::TYPE_INT32},
        {"ql.AgentBaseConnectionResponse", "stickySession", 3, FD::TYPE_STRING},
        {"ql.AgentBaseConnectionResponse", "maxBitrate", 4, FD::TYPE_UINT32},
        {"ql.AgentBaseConnectionResponse", "passwordSync", 5, FD::TYPE_MESSAGE},
        {"ql.AgentBaseConnectionResponse.PasswordSync", "newPassword", 1, FD::TYPE_STRING},
        {"ql.RTTMeasure", "sequenceId", 1, FD::TYPE_STRING},
        {"ql.RTTMeasure", "clientStatus", 2, FD::TYPE_MESSAGE},
        {"ql.RTTStatus", "status", 1, FD::TYPE_STRING},
        {"ql.RTTStatus", "gatewayStatus", 2, FD::TYPE_MESSAGE},
        {"ql.RTTStatus", "clientStatus", 3, FD::TYPE_MESSAGE},
        {"ql.ClientStatus", "cpu", 1, FD::TYPE_FLOAT},
        {"ql.ClientStatus", "memory", 2, FD::TYPE_FLOAT},
        {"ql.ClientStatus", "signalStrength", 3, FD::TYPE_FLOAT},
        {"ql.ClientStatus", "upTime", 4, FD::TYPE_UINT64},
        {"ql.ClientStatus", "avgBitrateKbps", 5, FD::TYPE_UINT32},
        {"ql.GatewayStatus", "cpu", 1, FD::TYPE_FLOAT},
        {"ql.GatewayStatus", "memory", 2, FD::TYPE_FLOAT},
        {"ql.GatewayStatus", "bandWidth", 3, FD::TYPE_FLOAT},
        {"ql.GatewayStatus", "remoteConnections", 4, FD::TYPE_INT32},
        {"ql.GatewayStatus", "viewerToAgentDelay", 5, FD::TYPE_UINT64},
        {"ql.GatewayStatus", "agentToViewerDelay", 6, FD::TYPE_UINT64},
    };
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string(f.message) + "." + f.name);
        const auto* message = pool->FindMessageTypeByName(f.message);
        ASSERT_NE(message, nullptr);
        const FD* field = message->FindFieldByName(f.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->number(), f.number);
        EXPECT_EQ(field->type(), f.type);
    }
    const auto* response = ql::AgentBaseConnectionResponse::descriptor();
    ASSERT_EQ(response->oneof_decl_count(), 1);
    EXPECT_EQ(response->oneof_decl(0)->name(), "option");
    ASSERT_EQ(response->oneof_decl(0)->field_count(), 1);
    EXPECT_EQ(response->oneof_decl(0)->field(0)->name(), "passwordSync");
}

TEST(QuilloraProtoTest, EmptyPingSerialisesToNothing)
{
    EXPECT_TRUE(google::protobuf::Empty().SerializeAsString().empty());
}

TEST(QuilloraProtoTest, ResponseWithOnlyDefaultsParsesWithOneofUnset)
{
    ql::AgentBaseConnectionResponse response;
    ASSERT_TRUE(response.ParseFromString(""));
    EXPECT_EQ(response.option_case(), ql::AgentBaseConnectionResponse::OPTION_NOT_SET);
    EXPECT_EQ(response.dstport(), 0);
    EXPECT_TRUE(response.remoteconnectionsessionid().empty());
}

TEST(QuilloraProtoTest, StringThatIsNotUtf8FailsToParse)
{
    ql::AgentBaseConnectionResponse good;
    good.set_stickysession("AWSALB=x");
    std::string bytes = good.SerializeAsString();
    bytes.back() = '\xff';
    ql::AgentBaseConnectionResponse parsed;
    EXPECT_FALSE(parsed.ParseFromString(bytes));
}

} // namespace
