#include <cry/cry_pkey_private.h>
#include <cry/internal/cry_pkey_private.h>
#include <cry/internal/cry_pkey_public.h>

#include "cry/pkey/keys.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/key_decoding.hpp"

#include <atomic>
#include <openssl/provider.h>
#include <thread>

using namespace support;

namespace
{

using Private = pb::Ref<CRY_PKEY_PRIVATE>;

Private fromPem( const pb::Ref<CRY_PEM> &pem ) { return pb::adopt( cryPkeyPrivateTryCreateFromPem( pem.get() ) ); }
Private fromText( std::string_view text )
{
    pb::Ref<CRY_PEM> pem = pb::adopt( cryPemTryDecode( buf( text ).get() ) );
    EXPECT_TRUE( pem ) << text;
    return fromPem( pem );
}
Private fromKey( const Pkey &pkey ) { return pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUpRef( pkey.get() ) ); }

std::string canonical( const Private &priv ) { return textOf( pb::adopt( cryPkeyPrivatePem( priv.get() ) ).get() ); }

std::string traditionalText( const Pkey &pkey )
{
    return written( [&]( BIO *bio ) { return PEM_write_bio_PrivateKey_traditional( bio, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr ); } );
}

// A key that holds nothing, which OpenSSL cannot write.
EVP_PKEY *unwritable() { return EVP_PKEY_new(); }

}

TEST( CryPkeyPrivate, HasTheTextThatOpensslWritesAsItsPem )
{
    for( KeyKind kind : allKeyKinds )
    {
        std::string wanted = pkcs8Text( key( kind ).get() );
        ASSERT_TRUE( wanted.starts_with( "-----BEGIN PRIVATE KEY-----\n" ) );
        EXPECT_EQ( canonical( fromText( wanted ) ), wanted ) << nameOf( kind );
        EXPECT_EQ( canonical( fromKey( key( kind ) ) ), wanted ) << nameOf( kind );
    }
}

TEST( CryPkeyPrivate, ATraditionalTextGivesTheSameKey )
{
    for( auto [kind, label] :
        { std::pair( KeyKind::rsa, "RSA PRIVATE KEY" ), std::pair( KeyKind::p256, "EC PRIVATE KEY" ), std::pair( KeyKind::p384, "EC PRIVATE KEY" ) } )
    {
        std::string traditional = traditionalText( key( kind ) );
        ASSERT_TRUE( traditional.starts_with( std::string( "-----BEGIN " ) + label ) );
        Private          old = fromText( traditional );
        Private          now = fromText( pkcs8Text( key( kind ).get() ) );
        pb::Ref<CRY_PEM> pem = pb::adopt( cryPkeyPrivatePem( old.get() ) );
        EXPECT_EQ( text( pb::adopt( cryPemLabel( pem.get() ) ) ), "PRIVATE KEY" );
        EXPECT_TRUE( cryPkeyPrivateEquals( old.get(), now.get() ) ) << nameOf( kind );
        EXPECT_EQ( cryPkeyPrivateCompare( old.get(), now.get() ), 0 ) << nameOf( kind );
        EXPECT_FALSE( cryPkeyPrivateEquals( old.get(), fromKey( key( kind, 1 ) ).get() ) );
    }
}

TEST( CryPkeyPrivate, OneProtectedByTheEmptyPassPhraseLoads )
{
    for( KeyKind kind : allKeyKinds )
    {
        std::string protectedText = written(
            [&]( BIO *bio ) { return PEM_write_bio_PKCS8PrivateKey( bio, key( kind ).get(), EVP_aes_128_cbc(), "", 0, nullptr, nullptr ); } );
        ASSERT_TRUE( protectedText.starts_with( "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" ) );
        Private loaded = fromText( protectedText );
        ASSERT_TRUE( loaded ) << nameOf( kind );
        EXPECT_EQ( canonical( loaded ), pkcs8Text( key( kind ).get() ) ) << nameOf( kind );
    }
}

TEST( CryPkeyPrivate, OneProtectedByAPassPhraseIsNone )
{
    for( KeyKind kind : allKeyKinds )
    {
        for( const char *phrase : { "pass phrase", "" } )
        {
            std::string protectedText = written( [&]( BIO *bio ) {
                return PEM_write_bio_PKCS8PrivateKey(
                    bio, key( kind ).get(), EVP_aes_128_cbc(), phrase, (int)std::string_view( phrase ).size(), nullptr, nullptr );
            } );
            ASSERT_TRUE( protectedText.starts_with( "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" ) );
            std::vector<unsigned long> errors;
            EXPECT_EQ( (bool)fromText( protectedText ), !privateByOpenssl( protectedText, errors ).empty() );
            if( *phrase )
            {
                EXPECT_FALSE( fromText( protectedText ) ) << nameOf( kind );
            }
            // The encrypted body under a plain label.
            EXPECT_FALSE( fromPem( pem( "PRIVATE KEY", bodyOf( protectedText ) ) ) ) << nameOf( kind );
        }
    }
    // A traditional text says in headers that it is protected, and a block has none.
    std::string traditional = written( [&]( BIO *bio ) {
        return PEM_write_bio_PrivateKey_traditional(
            bio, key( KeyKind::rsa ).get(), EVP_aes_128_cbc(), (const unsigned char *)"pass", 4, nullptr, nullptr );
    } );
    EXPECT_EQ( cryPemTryDecode( buf( traditional ).get() ), nullptr );
    ERR_clear_error();
}

TEST( CryPkeyPrivate, TakesLabelsAndBodiesExactlyAsOpensslDoes )
{
    struct
    {
        const char *name;
        std::string body;
    } bodies[] = {
        { "PKCS#8 RSA", bodyOf( pkcs8Text( key( KeyKind::rsa ).get() ) ) },
        { "PKCS#8 RSA-PSS", bodyOf( pkcs8Text( key( KeyKind::rsaPss ).get() ) ) },
        { "PKCS#8 EC", bodyOf( pkcs8Text( key( KeyKind::p256 ).get() ) ) },
        { "PKCS#8 Ed25519", bodyOf( pkcs8Text( key( KeyKind::ed25519 ).get() ) ) },
        { "traditional RSA", bodyOf( traditionalText( key( KeyKind::rsa ) ) ) },
        { "SEC1", bodyOf( traditionalText( key( KeyKind::p256 ) ) ) },
        { "SPKI RSA", spkiOf( key( KeyKind::rsa ).get() ) },
        { "SPKI EC", spkiOf( key( KeyKind::p256 ).get() ) },
        { "certificate", der( chainOf( KeyKind::p256 ).leaf ) },
        { "PKCS#8 with a tail", bodyOf( pkcs8Text( key( KeyKind::p256 ).get() ) ) + "tail" },
        { "PKCS#8 cut off", bodyOf( pkcs8Text( key( KeyKind::rsa ).get() ) ).substr( 0, 500 ) },
        { "nonsense", "nonsense" },
        { "nothing", "" },
    };
    int taken = 0;
    for( const char *label : { "PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY", "DSA PRIVATE KEY", "DH PRIVATE KEY", "ANY PRIVATE KEY",
             "ENCRYPTED PRIVATE KEY", "ED25519 PRIVATE KEY", "X PRIVATE KEY", "PUBLIC KEY", "EC PARAMETERS", "CERTIFICATE", "private key", "A" } )
    {
        for( const auto &each : bodies )
        {
            pb::Ref<CRY_PEM>           block = pem( label, each.body );
            std::vector<unsigned long> errors;
            std::string                wanted = privateByOpenssl( bytes( pb::adopt( cryPemEncode( block.get() ) ) ), errors );
            Private                    priv   = fromPem( block );
            EXPECT_EQ( priv ? canonical( priv ) : std::string(), wanted ) << label << ", " << each.name;
            std::vector<unsigned long> left = takeErrors();
            if( wanted.empty() )
            {
                EXPECT_EQ( left, errors ) << label << ", " << each.name;
            }
            else
                EXPECT_EQ( left, std::vector<unsigned long>{} ) << label << ", " << each.name;
            taken += (bool)priv;
        }
    }
    EXPECT_GE( taken, 6 );
}

TEST( CryPkeyPrivate, UseTakesTheReferenceOverOnSuccess )
{
    EVP_PKEY *pkey = EVP_PKEY_dup( key( KeyKind::p256 ).get() );
    FreeWatch watch( pkey );
    Private   priv = pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse( pkey ) );
    ASSERT_TRUE( priv );
    EXPECT_EQ( cry___PkeyPrivatePeekOpensslEvpPkey( priv.get() ), pkey );
    EXPECT_FALSE( watch.freed() );
    priv = {};
    EXPECT_TRUE( watch.freed() );
}

TEST( CryPkeyPrivate, UseFreesOnFailure )
{
    EVP_PKEY *pkey = unwritable();
    FreeWatch watch( pkey );
    EXPECT_EQ( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUse( pkey ), nullptr );
    EXPECT_TRUE( watch.freed() );
    ERR_clear_error();
}

TEST( CryPkeyPrivate, UpRefLeavesTheCallersReference )
{
    EVP_PKEY *pkey = EVP_PKEY_dup( key( KeyKind::rsa ).get() );
    FreeWatch watch( pkey );
    Private   priv = pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUpRef( pkey ) );
    EXPECT_EQ( cry___PkeyPrivatePeekOpensslEvpPkey( priv.get() ), pkey );
    priv = {};
    EXPECT_FALSE( watch.freed() );
    EXPECT_EQ( EVP_PKEY_get_bits( pkey ), 2048 );
    EVP_PKEY_free( pkey );
    EXPECT_TRUE( watch.freed() );
}

TEST( CryPkeyPrivate, UpRefAndCopyDoNotFreeOnFailure )
{
    using Create = CRY_PKEY_PRIVATE *(*)( EVP_PKEY * );
    for( Create create : { &cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUpRef, &cry___PkeyPrivateTryCreateFromOpensslEvpPkeyCopy } )
    {
        EVP_PKEY *pkey = unwritable();
        FreeWatch watch( pkey );
        EXPECT_EQ( create( pkey ), nullptr );
        EXPECT_FALSE( watch.freed() );
        EXPECT_EQ( EVP_PKEY_get_id( pkey ), EVP_PKEY_NONE );
        EVP_PKEY_free( pkey );
        EXPECT_TRUE( watch.freed() );
    }
    ERR_clear_error();
}

TEST( CryPkeyPrivate, CopySharesNothingWithTheCaller )
{
    for( KeyKind kind : allKeyKinds )
    {
        EVP_PKEY *pkey = EVP_PKEY_dup( key( kind ).get() );
        FreeWatch watch( pkey );
        Private   priv = pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyCopy( pkey ) );
        ASSERT_TRUE( priv ) << nameOf( kind );
        EXPECT_NE( cry___PkeyPrivatePeekOpensslEvpPkey( priv.get() ), pkey );
        EVP_PKEY_free( pkey );
        EXPECT_TRUE( watch.freed() );
        EXPECT_EQ( EVP_PKEY_eq( cry___PkeyPrivatePeekOpensslEvpPkey( priv.get() ), key( kind ).get() ), 1 );
        EXPECT_EQ( canonical( priv ), pkcs8Text( key( kind ).get() ) );
    }
}

TEST( CryPkeyPrivate, APublicKeyIsNone )
{
    for( KeyKind kind : allKeyKinds )
    {
        std::string spki = spkiOf( key( kind ).get() );
        EXPECT_FALSE( fromPem( pem( "PUBLIC KEY", spki ) ) ) << nameOf( kind );
        EXPECT_FALSE( fromPem( pem( "PRIVATE KEY", spki ) ) ) << nameOf( kind );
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

TEST( CryPkeyPrivate, ComesBackFromItsStore )
{
    for( KeyKind kind : allKeyKinds )
    {
        Private           priv  = fromKey( key( kind ) );
        pb::Ref<PB_STORE> store = pb::adopt( cryPkeyPrivateStore( priv.get() ) );
        pb::Ref<CRY_PEM>  pem   = pb::adopt( cryPkeyPrivatePem( priv.get() ) );
        EXPECT_TRUE( pbStoreEquals( store.get(), pb::adopt( cryPemStore( pem.get() ) ).get() ) );
        Private restored = pb::adopt( cryPkeyPrivateTryRestore( store.get() ) );
        ASSERT_TRUE( restored ) << nameOf( kind );
        EXPECT_TRUE( cryPkeyPrivateEquals( restored.get(), priv.get() ) ) << nameOf( kind );
    }
}

TEST( CryPkeyPrivate, RestoresNothingFromAStoreWithoutOne )
{
    pb::Ref<PB_STORE> empty = pb::adopt( pbStoreCreateArray() );
    EXPECT_EQ( cryPkeyPrivateTryRestore( empty.get() ), nullptr );
    pb::Ref<PB_STORE> nonsense = pb::adopt( cryPemStore( pem( "PRIVATE KEY", "nonsense" ).get() ) );
    EXPECT_EQ( cryPkeyPrivateTryRestore( nonsense.get() ), nullptr );
    pb::Ref<PB_STORE> other = pb::adopt( cryPemStore( pem( "CERTIFICATE", der( chainOf( KeyKind::p256 ).leaf ) ).get() ) );
    EXPECT_EQ( cryPkeyPrivateTryRestore( other.get() ), nullptr );
    ERR_clear_error();
}

TEST( CryPkeyPrivate, WhatIsMadeOfAKeyIsSensitive )
{
    for( const std::string &source :
        { pkcs8Text( key( KeyKind::rsa ).get() ), traditionalText( key( KeyKind::p256 ) ), pkcs8Text( key( KeyKind::ed25519 ).get() ) } )
    {
        Private           priv  = fromText( source );
        pb::Ref<CRY_PEM>  pem   = pb::adopt( cryPkeyPrivatePem( priv.get() ) );
        pb::Ref<PB_STORE> store = pb::adopt( cryPkeyPrivateStore( priv.get() ) );
        EXPECT_TRUE( pbBufferSensitive( pb::adopt( cryPemData( pem.get() ) ).get() ) );
        EXPECT_TRUE( pbBufferSensitive( pb::adopt( cryPemEncode( pem.get() ) ).get() ) );
        for( PB_INT index = 1; index < pbStoreLength( store.get() ) - 1; index++ )
            EXPECT_TRUE( pbStringSensitive( pb::adopt( pbStoreValueAt( store.get(), index ) ).get() ) ) << index;
    }
}

TEST( CryPkeyPrivate, SuccessLeavesTheErrorQueueAsItWas )
{
    for( KeyKind kind : allKeyKinds )
    {
        std::string source = pkcs8Text( key( kind ).get() );
        takeErrors();
        raiseError();
        EXPECT_TRUE( fromText( source ) );
        EXPECT_TRUE( fromKey( key( kind ) ) );
        EXPECT_EQ( takeErrors(), std::vector<unsigned long>{ raisedError } ) << nameOf( kind );
    }
}

TEST( CryPkeyPrivate, FailureLeavesOpensslsErrorsBehindThoseBefore )
{
    std::vector<unsigned long> wanted;
    EXPECT_EQ( privateByOpenssl( pemText( "PRIVATE KEY", "nonsense" ), wanted ), "" );
    ASSERT_FALSE( wanted.empty() );
    wanted.insert( wanted.begin(), raisedError );
    raiseError();
    EXPECT_FALSE( fromPem( pem( "PRIVATE KEY", "nonsense" ) ) );
    EXPECT_EQ( takeErrors(), wanted );
}

TEST( CryPkeyPrivate, OrderIsThatOfThePems )
{
    auto                 sign = []( PB_INT order ) { return order < 0 ? -1 : order > 0 ? 1 : 0; };
    std::vector<Private> list;
    for( KeyKind kind : allKeyKinds )
        list.push_back( fromKey( key( kind ) ) );
    for( const Private &a : list )
    {
        for( const Private &b : list )
        {
            int wanted = sign( bodyOf( canonical( a ) ).compare( bodyOf( canonical( b ) ) ) );
            EXPECT_EQ( sign( cryPkeyPrivateCompare( a.get(), b.get() ) ), wanted );
            EXPECT_EQ( (bool)cryPkeyPrivateEquals( a.get(), b.get() ), wanted == 0 );
        }
        EXPECT_FALSE( cryPkeyPrivateEquals( a.get(), nullptr ) );
    }
}

TEST( CryPkeyPrivate, IsAnObjectWithTheDefaultText )
{
    Private priv = fromKey( key( KeyKind::p256 ) );
    EXPECT_STREQ( pbSortName( cryPkeyPrivateSort() ), "CRY_PKEY_PRIVATE" );
    EXPECT_EQ( cryPkeyPrivateFrom( cryPkeyPrivateObj( priv.get() ) ), priv.get() );
    EXPECT_TRUE( text( pb::adopt( cryPkeyPrivateToString( priv.get() ) ) ).starts_with( "CRY_PKEY_PRIVATE(0x" ) );
    Private second = pb::adopt( cryPkeyPrivateRetain( priv.get() ) );
    EXPECT_TRUE( pbObjIsShared( priv.obj() ) );
    cryPkeyPrivateRelease( second.take() );
    EXPECT_FALSE( pbObjIsShared( priv.obj() ) );
}

TEST( CryPkeyPrivate, IsReadByManyThreadsAtOnce )
{
    std::string              source = pkcs8Text( key( KeyKind::p256 ).get() );
    Private                  priv   = fromText( source );
    std::atomic<int>         good{ 0 };
    std::vector<std::thread> threads;
    for( int thread = 0; thread < 4; thread++ )
    {
        threads.emplace_back( [&] {
            for( int round = 0; round < 50; round++ )
            {
                Private own  = priv;
                Private copy = pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyCopy( cry___PkeyPrivatePeekOpensslEvpPkey( own.get() ) ) );
                good += cryPkeyPrivateEquals( own.get(), copy.get() ) && canonical( own ) == source;
            }
        } );
    }
    for( std::thread &thread : threads )
        thread.join();
    EXPECT_EQ( good, 200 );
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
        Private                    priv   = fromPem( block );
        EXPECT_EQ( priv ? canonical( priv ) : std::string(), wanted ) << each["id"];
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
            EXPECT_EQ( textOf( pb::adopt( cryPkeyPublicPem( pub.get() ) ).get() ), spkiText( key( kind ).get() ) ) << nameOf( kind );
            pb::Ref<CRY_PKEY_PUBLIC> direct = pb::adopt( cry___PkeyPublicTryCreateFromOpensslEvpPkeyUpRef( key( kind ).get() ) );
            EXPECT_TRUE( cryPkeyPublicEquals( pub.get(), direct.get() ) ) << nameOf( kind );
            pb::Ref<CRY_PKEY_PUBLIC> another = pb::adopt( cry___PkeyPublicTryCreateFromOpensslEvpPkeyUpRef( key( kind, 1 ).get() ) );
            EXPECT_FALSE( cryPkeyPublicEquals( pub.get(), another.get() ) ) << nameOf( kind );
        }
        KeyDecoding              off( false );
        pb::Ref<CRY_PKEY_PUBLIC> ordinary = pb::adopt( cryPkeyPrivatePublicKey( fromKey( key( kind ) ).get() ) );
        EXPECT_EQ( textOf( pb::adopt( cryPkeyPublicPem( ordinary.get() ) ).get() ), spkiText( key( kind ).get() ) ) << nameOf( kind );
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
        // There is no private number in it.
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
        EXPECT_EQ( textOf( pb::adopt( cryPkeyPublicPem( pub.get() ) ).get() ), publicByOpenssl( spkiText( pkey.get() ), errors ) );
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
            // A new one each time, which may be changed.
            cryPkeyInfoSetBits( info.handle(), 1 );
            EXPECT_EQ( cryPkeyInfoBits( pb::adopt( cryPkeyPrivateInfo( priv.get() ) ).get() ), each.bits );
        }
    }
}
