// Only the differences from other types with a canonical PEM. All other tests are in
// pem_object_test.cpp.
#include "cry/common/pem_object_suite.hpp"
#include "cry/pkcs12/files.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/key_decoding.hpp"

using namespace support;

namespace
{

using Objects = PemObjects<PrivateType>;
using Private = Objects::Object;

Private fromText( std::string_view text ) { return Objects::fromText( text ); }
Private fromKey( const Pkey &pkey ) { return pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUpRef( pkey.get() ) ); }

}

TEST( CryPkeyPrivate, OneProtectedByAPassPhraseIsNone )
{
    for( KeyKind kind : allKeyKinds )
    {
        std::string text = protectedText( key( kind ).get(), "pass phrase" ), empty = protectedText( key( kind ).get(), "" );
        ASSERT_TRUE( text.starts_with( "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" ) );
        EXPECT_FALSE( Objects::isTaken( { "ENCRYPTED PRIVATE KEY", bodyOf( text ) }, nameOf( kind ) ) );
        EXPECT_TRUE( Objects::isTaken( { "ENCRYPTED PRIVATE KEY", bodyOf( empty ) }, nameOf( kind ) ) );
        // The encrypted body under the label of an unencrypted key.
        EXPECT_FALSE( Objects::isTaken( { "PRIVATE KEY", bodyOf( text ) }, nameOf( kind ) ) );
        EXPECT_FALSE( Objects::isTaken( { "PRIVATE KEY", bodyOf( empty ) }, nameOf( kind ) ) );
    }
    // A protected traditional text has headers, and a block must not have headers.
    std::string traditional = written( [&]( BIO *bio ) {
        return PEM_write_bio_PrivateKey_traditional(
            bio, key( KeyKind::rsa ).get(), EVP_aes_128_cbc(), (const unsigned char *)"pass", 4, nullptr, nullptr );
    } );
    EXPECT_EQ( cryPemTryDecode( buf( traditional ).get() ), nullptr );
}

TEST( CryPkeyPrivate, APublicKeyIsNone )
{
    for( KeyKind kind : allKeyKinds )
    {
        std::string          spki = spkiOf( key( kind ).get() );
        const unsigned char *at   = (const unsigned char *)spki.data();
        EVP_PKEY            *pkey = d2i_PUBKEY( nullptr, &at, (long)spki.size() );
        FreeWatch            watch( pkey );
        EXPECT_EQ( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse( pkey ), nullptr ) << nameOf( kind );
        EXPECT_TRUE( watch.freed() );
    }
    ERR_clear_error();
}

TEST( CryPkeyPrivate, TheLentKeySigns )
{
    for( KeyKind kind : allKeyKinds )
    {
        Private       priv   = fromText( pkcs8Text( key( kind ).get() ) );
        const EVP_MD *digest = kind == KeyKind::ed25519 ? nullptr : EVP_sha256();
        EVP_MD_CTX   *ctx    = EVP_MD_CTX_new();
        unsigned char signature[512];
        size_t        length = sizeof signature;
        ASSERT_EQ( EVP_DigestSignInit( ctx, nullptr, digest, nullptr, cry___PkeyPrivatePeekOpensslEvpPkey( priv.get() ) ), 1 ) << nameOf( kind );
        ASSERT_EQ( EVP_DigestSign( ctx, signature, &length, (const unsigned char *)"text", 4 ), 1 ) << nameOf( kind );
        EVP_MD_CTX_free( ctx );
        ctx = EVP_MD_CTX_new();
        ASSERT_EQ( EVP_DigestVerifyInit( ctx, nullptr, digest, nullptr, key( kind ).get() ), 1 );
        EXPECT_EQ( EVP_DigestVerify( ctx, signature, length, (const unsigned char *)"text", 4 ), 1 ) << nameOf( kind );
        EVP_MD_CTX_free( ctx );
    }
}

TEST( CryPkeyPrivate, LoadsThePublicKeysOnFileAsOpensslDoes )
{
    NEED_VECTORS( folder );
    nlohmann::json keys   = support::parseJson( support::read( *folder / "keys" / "evp_keys.json.xz" ) );
    int            loaded = 0;
    int            none   = 0;
    for( const auto &each : keys )
    {
        std::string      source = each["pem"];
        pb::Ref<CRY_PEM> block  = pb::adopt( cryPemTryDecode( buf( source ).get() ) );
        if( !block )
            continue;
        std::vector<unsigned long> errors;
        std::string                wanted = privateByOpenssl( source, errors );
        Private                    priv   = Objects::fromPem( block );
        EXPECT_EQ( Objects::canonical( priv ), wanted ) << each["id"];
        ( priv ? loaded : none )++;
        ERR_clear_error();
    }
    EXPECT_EQ( loaded + none, (int)keys.size() );
    EXPECT_GT( loaded, 200 );
    EXPECT_GT( none, 200 );
}

TEST( CryPkeyPrivate, ThePublicKeyIsTheOtherHalf )
{
    for( KeyKind kind : allKeyKinds )
    {
        for( const Private &priv : { fromKey( key( kind ) ), fromText( pkcs8Text( key( kind ).get() ) ) } )
        {
            pb::Ref<CRY_PKEY_PUBLIC> pub = pb::adopt( cryPkeyPrivatePublicKey( priv.get() ) );
            ASSERT_TRUE( pub ) << nameOf( kind );
            EXPECT_EQ( publicText( pub.get() ), spkiText( key( kind ).get() ) ) << nameOf( kind );
            pb::Ref<CRY_PKEY_PUBLIC> direct = pb::adopt( cry___PkeyPublicTryCreateFromOpensslEvpPkeyUpRef( key( kind ).get() ) );
            EXPECT_TRUE( cryPkeyPublicEquals( pub.get(), direct.get() ) ) << nameOf( kind );
            pb::Ref<CRY_PKEY_PUBLIC> another = pb::adopt( cry___PkeyPublicTryCreateFromOpensslEvpPkeyUpRef( key( kind, 1 ).get() ) );
            EXPECT_FALSE( cryPkeyPublicEquals( pub.get(), another.get() ) ) << nameOf( kind );
        }
        KeyDecoding              off( false );
        pb::Ref<CRY_PKEY_PUBLIC> ordinary = pb::adopt( cryPkeyPrivatePublicKey( fromKey( key( kind ) ).get() ) );
        EXPECT_EQ( publicText( ordinary.get() ), spkiText( key( kind ).get() ) ) << nameOf( kind );
    }
}

TEST( CryPkeyPrivate, ThePublicKeySharesNothingWithIt )
{
    for( KeyKind kind : allKeyKinds )
    {
        EVP_PKEY                *pkey = EVP_PKEY_dup( key( kind ).get() );
        FreeWatch                watch( pkey );
        Private                  priv = pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse( pkey ) );
        pb::Ref<CRY_PKEY_PUBLIC> pub  = pb::adopt( cryPkeyPrivatePublicKey( priv.get() ) );
        EVP_PKEY                *half = cry___PkeyPublicPeekOpensslEvpPkey( pub.get() );
        EXPECT_NE( half, pkey );
        priv = {};
        EXPECT_TRUE( watch.freed() ) << nameOf( kind );
        EXPECT_EQ( EVP_PKEY_eq( half, key( kind ).get() ), 1 ) << nameOf( kind );
        // The public key object has no private number.
        EXPECT_EQ( pkcs8Text( half ), "" ) << nameOf( kind );
        pb::Ref<CRY_PEM> out = pb::adopt( cryPkeyPublicPem( pub.get() ) );
        EXPECT_FALSE( pbBufferSensitive( pb::adopt( cryPemData( out.get() ) ).get() ) ) << nameOf( kind );
    }
    ERR_clear_error();
}

TEST( CryPkeyPrivate, ThePublicKeyOfUnusualKeysIsAsOpensslWritesIt )
{
    for( const Pkey &pkey : { newSm2Key(), newEcKey( "SM2" ), newUnnamedCurveKey(), newEcKey( "P-256", OSSL_PKEY_EC_ENCODING_EXPLICIT ),
             newKey( "X25519" ), newKey( "ED448" ), newEcKey( "sect571r1" ) } )
    {
        Private priv = fromKey( pkey );
        ASSERT_TRUE( priv );
        takeErrors();
        raiseError();
        pb::Ref<CRY_PKEY_PUBLIC> pub = pb::adopt( cryPkeyPrivatePublicKey( priv.get() ) );
        EXPECT_EQ( takeErrors(), std::vector<unsigned long>{ raisedError } );
        std::vector<unsigned long> errors;
        ASSERT_TRUE( pub );
        EXPECT_EQ( publicText( pub.get() ), publicByOpenssl( spkiText( pkey.get() ), errors ) );
    }
}

TEST( CryPkeyPrivate, TellsWhatKindOfKeyItIs )
{
    struct
    {
        KeyKind kind;
        PB_INT  type, bits, curve;
    } keys[] = { { KeyKind::rsa, CRY_PKEY_TYPE_RSA, 2048, -1 }, { KeyKind::rsaPss, -1, 2048, -1 },
        { KeyKind::p256, CRY_PKEY_TYPE_EC, 256, CRY_PKEY_EC_NAMED_CURVE_PRIME256V1 },
        { KeyKind::p384, CRY_PKEY_TYPE_EC, 384, CRY_PKEY_EC_NAMED_CURVE_SECP384R1 }, { KeyKind::ed25519, -1, 256, -1 } };
    for( const auto &each : keys )
    {
        for( const Private &priv : { fromKey( key( each.kind ) ), fromText( pkcs8Text( key( each.kind ).get() ) ) } )
        {
            takeErrors();
            pb::Ref<CRY_PKEY_INFO> info = pb::adopt( cryPkeyPrivateInfo( priv.get() ) );
            EXPECT_EQ( takeErrors(), std::vector<unsigned long>{} );
            EXPECT_EQ( cryPkeyInfoType( info.get() ), each.type ) << nameOf( each.kind );
            EXPECT_EQ( cryPkeyInfoBits( info.get() ), each.bits ) << nameOf( each.kind );
            EXPECT_EQ( cryPkeyInfoEcNamedCurve( info.get() ), each.curve ) << nameOf( each.kind );
            // Each call gives a new object, which the caller may edit.
            cryPkeyInfoSetBits( info.handle(), 1 );
            EXPECT_EQ( cryPkeyInfoBits( pb::adopt( cryPkeyPrivateInfo( priv.get() ) ).get() ), each.bits );
        }
    }
}

// ---- texts that would keep a thread busy

namespace
{

// An encrypted key as a block; it says how it was encrypted, and was not.
Block unreadableKey( X509_ALGOR *algorithm )
{
    unsigned char *bytes  = nullptr;
    int            length = i2d_X509_ALGOR( algorithm, &bytes );
    std::string    der( (const char *)bytes, (size_t)length );
    OPENSSL_free( bytes );
    X509_ALGOR_free( algorithm );
    return { "ENCRYPTED PRIVATE KEY", sequence( der + octets( "sixteen letters." ) ) };
}

}

TEST( CryPkeyPrivate, TooCostlyEncryptionIsNotTried )
{
    // Each of these would take minutes at least, so the test shows it by its time.
    for( X509_ALGOR *algorithm : { sayingRounds( "2147483647" ), sayingPbkdf2Rounds( "2147483647" ), sayingScrypt( "16384", "8", "1000000" ) } )
        EXPECT_FALSE( fromText( pemText( "ENCRYPTED PRIVATE KEY", unreadableKey( algorithm ).body ) ) );
    takeErrors();
}

TEST( CryPkeyPrivate, KeysWhosePublicHalfTakesTooLongAreNotRead )
{
    for( const char *oid : { dsaOid, dhOid, dhxOid } )
        EXPECT_FALSE( fromText( pemText( "PRIVATE KEY", discreteKey( oid, 4000000 ) ) ) ) << oid;
    takeErrors();
}
