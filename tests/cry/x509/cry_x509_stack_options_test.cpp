#include <cry/cry_x509_stack_options.h>

#include "cry/x509/stacks.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace support;

namespace
{

std::string stored( const Options &opt, PB_BOOL storeDefaults = PB_FALSE, PB_INT identityStoreFlags = 0 )
{
    return json( cryX509StackOptionsStore( opt.get(), storeDefaults, identityStoreFlags ) );
}

Options restored( const pb::Ref<PB_STORE> &store ) { return pb::adopt( cryX509StackOptionsRestore( store.get() ) ); }

Options restoredFrom( const Options &opt, PB_BOOL storeDefaults = PB_FALSE, PB_INT identityStoreFlags = 1 )
{
    return restored( pb::adopt( cryX509StackOptionsStore( opt.get(), storeDefaults, identityStoreFlags ) ) );
}

// A store with one text.
pb::Ref<PB_STORE> storeWith( const char *key, const std::string &value )
{
    pb::Ref<PB_STORE> store = pb::adopt( pbStoreCreate() );
    pbStoreSetValueCstr( store.handle(), key, -1, str( value ).get() );
    return store;
}

PB_INT lengthOf( CRY_X509_CERTIFICATES *newReference ) { return cryX509CertificatesCertificatesLength( pb::adopt( newReference ).get() ); }

// All values in one line. A value that was not set explicitly is in brackets.
std::string values( const Options &options )
{
    CRY_X509_STACK_OPTIONS *opt = options.get();
    auto mark = []( PB_INT value, PB_BOOL isDefault ) { return isDefault ? "(" + std::to_string( value ) + ")" : std::to_string( value ); };
    pb::Ref<CRY_X509_IDENTITY> ident = pb::adopt( cryX509StackOptionsIdentity( opt ) );
    pb::Ref<PB_IDENTIFIER>     id    = pb::adopt( cryX509StackOptionsIdentityVaultIdentifier( opt ) );
    EXPECT_EQ( (bool)cryX509StackOptionsHasIdentity( opt ), (bool)ident );
    EXPECT_EQ( (bool)cryX509StackOptionsHasIdentityVaultIdentifier( opt ), (bool)id );
    return mark( cryX509StackOptionsIdentityMode( opt ), cryX509StackOptionsIdentityModeDefault( opt ) ) + ( ident ? " identity " : " - " ) +
        ( id ? text( pb::adopt( pbIdentifierToString( id.get() ) ) ) : "-" ) + " " +
        mark( cryX509StackOptionsTrustMode( opt ), cryX509StackOptionsTrustModeDefault( opt ) ) + " " +
        std::to_string( lengthOf( cryX509StackOptionsSynchronizedTrustedCertificates( opt ) ) ) + " " +
        std::to_string( lengthOf( cryX509StackOptionsTrustedCertificates( opt ) ) ) + " " +
        std::to_string( cryX509SansLength( pb::adopt( cryX509StackOptionsTrustedSans( opt ) ).get() ) ) + " " +
        mark( cryX509StackOptionsTrustIdentity( opt ), cryX509StackOptionsTrustIdentityDefault( opt ) ) + " " +
        mark( cryX509StackOptionsPolicyFlags( opt ), cryX509StackOptionsPolicyFlagsDefault( opt ) );
}

const std::string freshValues = "(0) - - (0) 0 0 0 (0) (0)";
const std::string fullValues  = "2 identity own.name 2 1 2 3 1 12";

void fill( CRY_X509_STACK_OPTIONS **opt )
{
    fixedIdentity( 1 )( opt );
    fromVault( "own.name" )( opt );
    synchronizing( { selfSigned( "CN=C" ) } )( opt );
    trusting( { selfSigned( "CN=A" ), selfSigned( "CN=B" ) } )( opt );
    trustingNames( { "a.example", "b.example", "192.0.2.1" } )( opt );
    trustingIdentity( PB_TRUE )( opt );
    adding( CRY_X509_POLICY_FLAG_DISABLE_WILDCARD_PROCESSING | CRY_X509_POLICY_FLAG_LENIENT_IP_ADDRESS_SUBJECT_CHECKS )( opt );
}

using Edit = std::function<void( CRY_X509_STACK_OPTIONS ** )>;

struct EditCase
{
    Edit        apply;
    std::string result; // of an edit of full options
};

std::vector<EditCase> editCases()
{
    return {
        { identityMode( CRY_X509_STACK_IDENTITY_MODE_GENERATE ), "1 identity own.name 2 1 2 3 1 12" },
        { cryX509StackOptionsSetIdentityModeDefault, "(0) identity own.name 2 1 2 3 1 12" },
        { fixedIdentity( 2 ), "2 identity own.name 2 1 2 3 1 12" },
        { cryX509StackOptionsDelIdentity, "2 - own.name 2 1 2 3 1 12" },
        { fromVault( "other" ), "2 identity other 2 1 2 3 1 12" },
        { cryX509StackOptionsDelIdentityVaultIdentifier, "2 identity - 2 1 2 3 1 12" },
        { trustMode( CRY_X509_STACK_TRUST_MODE_SYSTEM ), "2 identity own.name 1 1 2 3 1 12" },
        { cryX509StackOptionsSetTrustModeDefault, "2 identity own.name (0) 1 2 3 1 12" },
        { synchronizing( {} ), "2 identity own.name 2 0 2 3 1 12" },
        { trusting( {} ), "2 identity own.name 2 1 0 3 1 12" },
        { trustingNames( {} ), "2 identity own.name 2 1 2 0 1 12" },
        { trustingIdentity( PB_FALSE ), "2 identity own.name 2 1 2 3 0 12" },
        { cryX509StackOptionsSetTrustIdentityDefault, "2 identity own.name 2 1 2 3 (0) 12" },
        { adding( 1 ), "2 identity own.name 2 1 2 3 1 1" },
        { cryX509StackOptionsSetPolicyFlagsDefault, "2 identity own.name 2 1 2 3 1 (0)" },
    };
}

}

TEST( CryX509StackOptions, HaveDefaultsAtFirst )
{
    EXPECT_EQ( values( options() ), freshValues );
    EXPECT_EQ( values( options( fill ) ), fullValues );
}

TEST( CryX509StackOptions, EditsGiveTheirResultAndOthersDoNotSeeThem )
{
    for( const EditCase &edit : editCases() )
    {
        Options                 alone  = options( fill );
        CRY_X509_STACK_OPTIONS *before = alone.get();
        edit.apply( alone.handle() );
        EXPECT_EQ( values( alone ), edit.result );
        EXPECT_EQ( alone.get(), before );

        Options mine = options( fill ), theirs = mine, copy = pb::adopt( cryX509StackOptionsCreateFrom( mine.get() ) );
        edit.apply( mine.handle() );
        EXPECT_EQ( values( mine ), edit.result );
        EXPECT_NE( mine.get(), theirs.get() );
        EXPECT_EQ( values( theirs ), fullValues );
        EXPECT_EQ( values( copy ), fullValues );
        EXPECT_FALSE( pbObjIsShared( mine.obj() ) );
        EXPECT_FALSE( pbObjIsShared( theirs.obj() ) );
    }
}

TEST( CryX509StackOptions, ACopyIsEqualAndSharesTheObjects )
{
    Options opt = options( fill ), copy = pb::adopt( cryX509StackOptionsCreateFrom( opt.get() ) );
    EXPECT_NE( copy.get(), opt.get() );
    EXPECT_TRUE( cryX509StackOptionsEquals( copy.get(), opt.get() ) );
    auto expectSame = [&]( auto getter ) { EXPECT_EQ( pb::adopt( getter( copy.get() ) ).get(), pb::adopt( getter( opt.get() ) ).get() ); };
    expectSame( cryX509StackOptionsIdentity );
    expectSame( cryX509StackOptionsIdentityVaultIdentifier );
    expectSame( cryX509StackOptionsSynchronizedTrustedCertificates );
    expectSame( cryX509StackOptionsTrustedCertificates );
    expectSame( cryX509StackOptionsTrustedSans );
}

TEST( CryX509StackOptions, GettersGiveTheObjectsThatWereSet )
{
    Options                        opt   = options();
    pb::Ref<CRY_X509_IDENTITY>     ident = identity( 1 );
    pb::Ref<CRY_X509_CERTIFICATES> certs = certificates( {} );
    Sans                           sans  = sansOf( {} );
    pb::Ref<PB_IDENTIFIER>         id    = identifier( "name" );
    cryX509StackOptionsSetIdentity( opt.handle(), ident.get() );
    cryX509StackOptionsSetIdentityVaultIdentifier( opt.handle(), id.get() );
    cryX509StackOptionsSetTrustedCertificates( opt.handle(), certs.get() );
    cryX509StackOptionsSetSynchronizedTrustedCertificates( opt.handle(), certs.get() );
    cryX509StackOptionsSetTrustedSans( opt.handle(), sans.get() );
    EXPECT_EQ( pb::adopt( cryX509StackOptionsIdentity( opt.get() ) ).get(), ident.get() );
    EXPECT_EQ( pb::adopt( cryX509StackOptionsIdentityVaultIdentifier( opt.get() ) ).get(), id.get() );
    EXPECT_EQ( pb::adopt( cryX509StackOptionsTrustedCertificates( opt.get() ) ).get(), certs.get() );
    EXPECT_EQ( pb::adopt( cryX509StackOptionsSynchronizedTrustedCertificates( opt.get() ) ).get(), certs.get() );
    EXPECT_EQ( pb::adopt( cryX509StackOptionsTrustedSans( opt.get() ) ).get(), sans.get() );
    // None of them is set in another place or mode.
    EXPECT_EQ( values( opt ), "(0) identity name (0) 0 0 0 (0) (0)" );
}

TEST( CryX509StackOptions, AnExplicitDefaultIsAnotherConfiguration )
{
    struct
    {
        Edit        set, unset;
        std::string values, store;
    } cases[] = {
        { identityMode( CRY_X509_STACK_IDENTITY_MODE_FIXED ), cryX509StackOptionsSetIdentityModeDefault, "0 - - (0) 0 0 0 (0) (0)",
            R"({"identityMode":"CRY_X509_STACK_IDENTITY_MODE_FIXED"})" },
        { trustMode( CRY_X509_STACK_TRUST_MODE_FIXED ), cryX509StackOptionsSetTrustModeDefault, "(0) - - 0 0 0 0 (0) (0)",
            R"({"trustMode":"CRY_X509_STACK_TRUST_MODE_FIXED"})" },
        { trustingIdentity( PB_FALSE ), cryX509StackOptionsSetTrustIdentityDefault, "(0) - - (0) 0 0 0 0 (0)", R"({"trustIdentity":false})" },
        { adding( 0 ), cryX509StackOptionsSetPolicyFlagsDefault, "(0) - - (0) 0 0 0 (0) 0", R"({"policyFlags":""})" },
    };
    Options fresh = options();
    for( const auto &each : cases )
    {
        Options opt = options( each.set );
        EXPECT_EQ( values( opt ), each.values );
        EXPECT_FALSE( cryX509StackOptionsEquals( opt.get(), fresh.get() ) ) << each.store;
        EXPECT_EQ( stored( opt ), each.store );
        EXPECT_EQ( stored( opt, PB_TRUE ), stored( fresh, PB_TRUE ) );
        each.unset( opt.handle() );
        EXPECT_TRUE( cryX509StackOptionsEquals( opt.get(), fresh.get() ) ) << each.store;
        EXPECT_EQ( stored( opt ), "{}" );
    }
}

TEST( CryX509StackOptions, ValuesAreNormalized )
{
    Options opt = options();
    for( PB_INT flags : { (PB_INT)0xF, (PB_INT)0x10, (PB_INT)-1, PB_INT_MIN, PB_INT_MAX } )
    {
        cryX509StackOptionsSetPolicyFlags( opt.handle(), flags );
        EXPECT_EQ( cryX509StackOptionsPolicyFlags( opt.get() ), flags & 0xF );
    }
    for( PB_BOOL yes : { 1, 2, -1, 256 } )
    {
        cryX509StackOptionsSetTrustIdentity( opt.handle(), yes );
        EXPECT_EQ( cryX509StackOptionsTrustIdentity( opt.get() ), 1 );
    }
}

TEST( CryX509StackOptions, AreComparedByTheirFieldsInOrder )
{
    // For each setting its values, lowest first. An explicit value comes before the default.
    std::vector<std::vector<Edit>> settings = {
        { identityMode( CRY_X509_STACK_IDENTITY_MODE_FIXED ), identityMode( CRY_X509_STACK_IDENTITY_MODE_GENERATE ),
            identityMode( CRY_X509_STACK_IDENTITY_MODE_VAULT ), cryX509StackOptionsSetIdentityModeDefault },
        { cryX509StackOptionsDelIdentity, fixedIdentity( 1 ) },
        { cryX509StackOptionsDelIdentityVaultIdentifier,
            []( CRY_X509_STACK_OPTIONS **opt ) { cryX509StackOptionsSetIdentityVaultIdentifier( opt, identifier( "a" ).get() ); },
            []( CRY_X509_STACK_OPTIONS **opt ) { cryX509StackOptionsSetIdentityVaultIdentifier( opt, identifier( "b" ).get() ); } },
        { trustMode( CRY_X509_STACK_TRUST_MODE_FIXED ), trustMode( CRY_X509_STACK_TRUST_MODE_SYSTEM ),
            trustMode( CRY_X509_STACK_TRUST_MODE_SYNCHRONIZED ), cryX509StackOptionsSetTrustModeDefault },
    };
    // The order of collections is their own.
    pb::Ref<CRY_X509_CERTIFICATES> low = certificates( {} ), high = certificates( { selfSigned( "CN=A" ) } );
    if( cryX509CertificatesCompare( low.get(), high.get() ) > 0 )
        std::swap( low, high );
    auto setting = []( auto setter, const auto &value ) { return [setter, value]( CRY_X509_STACK_OPTIONS **opt ) { setter( opt, value.get() ); }; };
    settings.push_back( { setting( cryX509StackOptionsSetSynchronizedTrustedCertificates, low ),
        setting( cryX509StackOptionsSetSynchronizedTrustedCertificates, high ) } );
    settings.push_back( { setting( cryX509StackOptionsSetTrustedCertificates, low ), setting( cryX509StackOptionsSetTrustedCertificates, high ) } );
    Sans lowNames = sansOf( {} ), highNames = sansOf( { "a.example" } );
    if( cryX509SansCompare( lowNames.get(), highNames.get() ) > 0 )
        std::swap( lowNames, highNames );
    settings.push_back( { setting( cryX509StackOptionsSetTrustedSans, lowNames ), setting( cryX509StackOptionsSetTrustedSans, highNames ) } );
    settings.push_back( { trustingIdentity( PB_FALSE ), trustingIdentity( PB_TRUE ), cryX509StackOptionsSetTrustIdentityDefault } );
    settings.push_back( { adding( 0 ), adding( 1 ), adding( 2 ), cryX509StackOptionsSetPolicyFlagsDefault } );

    for( size_t field = 0; field < settings.size(); field++ )
        for( size_t level = 0; level + 1 < settings[field].size(); level++ )
        {
            // All later fields say the opposite.
            Options a = options(), b = options();
            settings[field][level]( a.handle() );
            settings[field][level + 1]( b.handle() );
            for( size_t later = field + 1; later < settings.size(); later++ )
            {
                settings[later].back()( a.handle() );
                settings[later].front()( b.handle() );
            }
            EXPECT_LT( cryX509StackOptionsCompare( a.get(), b.get() ), 0 ) << field << ", " << level;
            EXPECT_GT( cryX509StackOptionsCompare( b.get(), a.get() ), 0 ) << field << ", " << level;
        }
    EXPECT_EQ( cryX509StackOptionsCompare( options( fill ).get(), options( fill ).get() ), 0 );
}

TEST( CryX509StackOptions, FreshOptionsStoreNothingUnlessDefaultsAreStored )
{
    EXPECT_EQ( stored( options() ), "{}" );
    EXPECT_EQ( stored( options(), PB_TRUE ),
        R"({"identityMode":"CRY_X509_STACK_IDENTITY_MODE_FIXED","trustMode":"CRY_X509_STACK_TRUST_MODE_FIXED",)"
        R"("trustIdentity":false,"policyFlags":""})" );
}

TEST( CryX509StackOptions, TheStoreHasItsKeysInOrder )
{
    Options     opt   = options( fill );
    auto        certs = []( CRY_X509_CERTIFICATES *newReference ) { return json( cryX509CertificatesStore( pb::adopt( newReference ).get() ) ); };
    std::string wanted[2];
    for( PB_INT withKey : { 0, 1 } )
    {
        wanted[withKey] = R"({"identityMode":"CRY_X509_STACK_IDENTITY_MODE_VAULT","identity":)" +
            json( cryX509IdentityStore( identity( 1 ).get(), withKey ? PB_TRUE : PB_FALSE ) ) +
            R"(,"identityVaultIdentifier":"own.name","trustMode":"CRY_X509_STACK_TRUST_MODE_SYNCHRONIZED","synchronizedTrustedCertificates":)" +
            certs( cryX509StackOptionsSynchronizedTrustedCertificates( opt.get() ) ) + R"(,"trustedCertificates":)" +
            certs( cryX509StackOptionsTrustedCertificates( opt.get() ) ) + R"(,"trustedSans":)" +
            json( cryX509SansStore( pb::adopt( cryX509StackOptionsTrustedSans( opt.get() ) ).get() ) ) +
            R"(,"trustIdentity":true,"policyFlags":"CRY_X509_POLICY_FLAG_DISABLE_WILDCARD_PROCESSING|)"
            R"(CRY_X509_POLICY_FLAG_LENIENT_IP_ADDRESS_SUBJECT_CHECKS"})";
    }
    EXPECT_EQ( stored( opt ), wanted[0] );
    EXPECT_EQ( stored( opt, PB_TRUE ), wanted[0] );
    EXPECT_EQ( stored( opt, PB_FALSE, 1 ), wanted[1] );
    EXPECT_EQ( wanted[0].find( "privateKey" ), std::string::npos );
    EXPECT_NE( wanted[1].find( "privateKey" ), std::string::npos );
    // Every bit asks for the key, also one that does not fit into a boolean.
    EXPECT_EQ( stored( opt, PB_FALSE, (PB_INT)1 << 40 ), wanted[1] );
}

TEST( CryX509StackOptions, NamesOnlyAreStoredAsTheyWereInTheFirstRelease )
{
    Options opt = options( fromVault( "own.name" ), trustMode( CRY_X509_STACK_TRUST_MODE_SYSTEM ), trustingNames( { "a.example", "192.0.2.1" } ),
        trustingIdentity( PB_TRUE ), adding( 3 ) );
    const std::string golden =
        R"({"identityMode":"CRY_X509_STACK_IDENTITY_MODE_VAULT","identityVaultIdentifier":"own.name","trustMode":"CRY_X509_STACK_TRUST_MODE_SYSTEM",)"
        R"("trustedSans":[{"type":"CRY_X509_SAN_TYPE_DNS_NAME","dnsName":"a.example"},)"
        R"({"type":"CRY_X509_SAN_TYPE_IP_ADDRESS","ipAddress":"192.0.2.1"}],)"
        R"("trustIdentity":true,"policyFlags":"CRY_X509_POLICY_FLAG_DISABLE_VALIDATION|CRY_X509_POLICY_FLAG_DISABLE_SUBJECT_CHECKS"})";
    EXPECT_EQ( stored( opt ), golden );
    Options back = restored( pb::adopt( pbStoreTryDecode( buf( golden ).get(), nullptr ) ) );
    EXPECT_TRUE( cryX509StackOptionsEquals( back.get(), opt.get() ) ) << values( back );
}

TEST( CryX509StackOptions, ComeBackFromTheirStore )
{
    for( const Options &opt : { options(), options( fill ) } )
        EXPECT_TRUE( cryX509StackOptionsEquals( restoredFrom( opt ).get(), opt.get() ) ) << values( opt );
    for( const EditCase &edit : editCases() )
    {
        Options opt = options( fill, edit.apply );
        EXPECT_TRUE( cryX509StackOptionsEquals( restoredFrom( opt ).get(), opt.get() ) ) << edit.result;
    }
    // Stored with defaults, all four values are explicit.
    EXPECT_EQ( values( restoredFrom( options(), PB_TRUE ) ), "0 - - 0 0 0 0 0 0" );
    // Without its key, the identity is another one.
    Options opt = options( fill ), back = restoredFrom( opt, PB_FALSE, 0 );
    EXPECT_EQ( values( back ), fullValues );
    EXPECT_FALSE( cryX509IdentityHasPrivateKey( pb::adopt( cryX509StackOptionsIdentity( back.get() ) ).get() ) );
}

TEST( CryX509StackOptions, EmptyCollectionsAreNotWrittenAndComeBackEmpty )
{
    Options opt = options( trusting( {} ), trustingNames( {} ),
        []( CRY_X509_STACK_OPTIONS **each ) { cryX509StackOptionsSetSynchronizedTrustedCertificates( each, certificates( {} ).get() ); } );
    EXPECT_EQ( stored( opt ), "{}" );
    EXPECT_EQ( values( restoredFrom( opt ) ), freshValues );
}

TEST( CryX509StackOptions, ValuesThatDoNotReadKeepTheDefault )
{
    struct
    {
        const char *key;
        std::string value, result;
    } cases[] = {
        { "identityMode", "CRY_X509_STACK_IDENTITY_MODE_OTHER", freshValues },
        { "identityMode", "", freshValues },
        { "identityMode", "2", freshValues },
        { "identityMode", "CRY_X509_STACK_IDENTITY_MODE_FIXED", "0 - - (0) 0 0 0 (0) (0)" },
        { "identity", "text", freshValues },
        { "identityVaultIdentifier", "", freshValues },
        { "identityVaultIdentifier", "two words", freshValues },
        { "identityVaultIdentifier", "one.two", "(0) - one.two (0) 0 0 0 (0) (0)" },
        { "trustMode", "CRY_X509_STACK_TRUST_MODE_OTHER", freshValues },
        { "trustMode", "CRY_X509_STACK_IDENTITY_MODE_VAULT", freshValues },
        { "trustMode", "CRY_X509_STACK_TRUST_MODE_SYNCHRONIZED", "(0) - - 2 0 0 0 (0) (0)" },
        { "synchronizedTrustedCertificates", "text", freshValues },
        { "trustedCertificates", "text", freshValues },
        { "trustedSans", "a.example", freshValues },
        { "trustIdentity", "maybe", freshValues },
        // Unknown names are skipped, but the flags were given.
        { "policyFlags", "", "(0) - - (0) 0 0 0 (0) 0" },
        { "policyFlags", "UNKNOWN", "(0) - - (0) 0 0 0 (0) 0" },
        { "policyFlags", "UNKNOWN|CRY_X509_POLICY_FLAG_DISABLE_SUBJECT_CHECKS", "(0) - - (0) 0 0 0 (0) 2" },
        { "unknown", "value", freshValues },
    };
    for( const auto &each : cases )
        EXPECT_EQ( values( restored( storeWith( each.key, each.value ) ) ), each.result ) << each.key << ": " << each.value;
}

TEST( CryX509StackOptions, ValuesOfAnotherKindKeepTheDefault )
{
    for( const char *key : { "identityMode", "identityVaultIdentifier", "trustMode", "policyFlags", "trustIdentity" } )
    {
        pb::Ref<PB_STORE> store = pb::adopt( pbStoreCreate() );
        pbStoreSetStoreCstr( store.handle(), key, -1, pb::adopt( pbStoreCreate() ).get() );
        EXPECT_EQ( values( restored( store ) ), freshValues ) << key;
        pbStoreSetValueNullCstr( store.handle(), key, -1 );
        EXPECT_EQ( values( restored( store ) ), freshValues ) << key;
    }
    for( const char *key : { "identityMode", "identityVaultIdentifier", "trustMode", "policyFlags" } )
    {
        pb::Ref<PB_STORE> store = pb::adopt( pbStoreCreate() );
        pbStoreSetIntValueCstr( store.handle(), key, -1, 1 );
        EXPECT_EQ( values( restored( store ) ), freshValues ) << key;
    }
    // Empty stores are read as empty values.
    pb::Ref<PB_STORE> store = pb::adopt( pbStoreCreate() ), empty = pb::adopt( pbStoreCreate() );
    for( const char *key : { "identity", "synchronizedTrustedCertificates", "trustedCertificates", "trustedSans" } )
        pbStoreSetStoreCstr( store.handle(), key, -1, empty.get() );
    EXPECT_EQ( values( restored( store ) ), "(0) identity - (0) 0 0 0 (0) (0)" );
    // An array has no keys.
    EXPECT_EQ( values( restored( pb::adopt( pbStoreCreateArray() ) ) ), freshValues );
}

TEST( CryX509StackOptions, TrustIdentityIsReadAsABoolean )
{
    for( bool value : { false, true } )
    {
        pb::Ref<PB_STORE> store = pb::adopt( pbStoreCreate() );
        pbStoreSetBoolValueCstr( store.handle(), "trustIdentity", -1, value );
        EXPECT_EQ( values( restored( store ) ), value ? "(0) - - (0) 0 0 0 1 (0)" : "(0) - - (0) 0 0 0 0 (0)" );
    }
}

TEST( CryX509StackOptions, PartsThatAreSkippedLeaveNoErrors )
{
    std::string broken = "[\"-----BEGIN CERTIFICATE-----\",\"AAEC\",\"-----END CERTIFICATE-----\"]";
    std::string key    = "[\"-----BEGIN PRIVATE KEY-----\",\"AAEC\",\"-----END PRIVATE KEY-----\"]";
    for( const std::string &json : { "{\"trustedCertificates\":[" + broken + "]}", "{\"synchronizedTrustedCertificates\":[" + broken + "]}",
             "{\"identity\":{\"certificate\":" + broken + ",\"privateKey\":" + key + "}}" } )
    {
        auto store = pb::adopt( pbStoreTryDecode( buf( json ).get(), nullptr ) );
        ASSERT_TRUE( store ) << json;
        takeErrors();
        raiseError();
        auto options = pb::adopt( cryX509StackOptionsRestore( store.get() ) );
        EXPECT_EQ( takeErrors(), std::vector<unsigned long>{ raisedError } ) << json;
    }
}
