// Hosts use objects from the key-decoding context in the default context, also after the runtime
// has stopped.
#include <cry/cry_pkey_private.h>
#include <cry/cry_x509_certificate.h>
#include <cry/internal/cry_pkey_private.h>
#include <cry/internal/cry_x509_certificate.h>

#include "common/cry_ossl.hpp"
#include "support/environment.hpp"
#include "support/text.hpp"

#include <map>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pb/pb_runtime.h>

using namespace support;
using cry::ossl::Ptr;

static void freeOf( EVP_MD *md ) { EVP_MD_free( md ); }
static void freeOf( CMS_ContentInfo *cms ) { CMS_ContentInfo_free( cms ); }
static void freeOf( SSL *ssl ) { SSL_free( ssl ); }
static void freeOf( SSL_CTX *ctx ) { SSL_CTX_free( ctx ); }

namespace
{

struct Kind
{
    const char *name;
    const char *curve;  // null for other keys
    bool        fast;   // parsed in the key-decoding context
    int         newest; // version of TLS that can use it
};

void PrintTo( const Kind &kind, std::ostream *out ) { *out << kind.name; }

constexpr Kind kinds[] = { { "RSA", nullptr, true, TLS1_3_VERSION }, { "P256", "P-256", true, TLS1_3_VERSION },
    { "P384", "P-384", true, TLS1_3_VERSION }, { "secp256k1", "secp256k1", true, TLS1_2_VERSION },
    { "brainpoolP256r1", "brainpoolP256r1", true, TLS1_2_VERSION }, { "Ed25519", nullptr, false, TLS1_3_VERSION } };

std::string contentOf( BIO *bio )
{
    char *data   = nullptr;
    long  length = BIO_get_mem_data( bio, &data );
    return { data, (size_t)length };
}

template<class T>
std::string derOf( int ( *i2d )( const T *, unsigned char ** ), const T *object )
{
    unsigned char *der    = nullptr;
    int            length = i2d( object, &der );
    EXPECT_GT( length, 0 );
    std::string out( (char *)der, length > 0 ? (size_t)length : 0 );
    OPENSSL_free( der );
    return out;
}

// The text that a function writes to a BIO.
std::string written( const std::function<int( BIO * )> &write )
{
    Ptr<BIO> bio( BIO_new( BIO_s_mem() ) );
    EXPECT_EQ( write( bio.get() ), 1 );
    return contentOf( bio.get() );
}

std::string spkiOf( EVP_PKEY *key ) { return derOf<EVP_PKEY>( i2d_PUBKEY, key ); }

std::string plainTextOf( EVP_PKEY *key )
{
    return written( [&]( BIO *bio ) { return PEM_write_bio_PKCS8PrivateKey( bio, key, nullptr, nullptr, 0, nullptr, nullptr ); } );
}

EVP_PKEY *generate( const Kind &kind )
{
    EVP_PKEY *key = kind.curve ? EVP_EC_gen( kind.curve ) : kind.fast ? EVP_RSA_gen( 2048 ) : EVP_PKEY_Q_keygen( nullptr, nullptr, "ED25519" );
    EXPECT_NE( key, nullptr );
    return key;
}

const EVP_MD *digestFor( EVP_PKEY *key ) { return EVP_PKEY_is_a( key, "ED25519" ) ? nullptr : EVP_sha256(); }

Ptr<X509> issue( const char *name, EVP_PKEY *key, const char *issuerName, EVP_PKEY *issuer, bool ca )
{
    Ptr<X509>  x509( X509_new() );
    X509_NAME *subject = X509_NAME_new();
    X509_set_version( x509.get(), X509_VERSION_3 );
    ASN1_INTEGER_set( X509_get_serialNumber( x509.get() ), ca ? 1 : 2 );
    X509_gmtime_adj( X509_getm_notBefore( x509.get() ), -3600 );
    X509_gmtime_adj( X509_getm_notAfter( x509.get() ), 36000 );
    X509_NAME_add_entry_by_txt( subject, "CN", MBSTRING_ASC, (const unsigned char *)name, -1, -1, 0 );
    X509_set_subject_name( x509.get(), subject );
    X509_NAME_free( subject );
    subject = X509_NAME_new();
    X509_NAME_add_entry_by_txt( subject, "CN", MBSTRING_ASC, (const unsigned char *)issuerName, -1, -1, 0 );
    X509_set_issuer_name( x509.get(), subject );
    X509_NAME_free( subject );
    X509_set_pubkey( x509.get(), key );
    X509_EXTENSION *extension = X509V3_EXT_conf_nid( nullptr, nullptr, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE" );
    X509_add_ext( x509.get(), extension, -1 );
    X509_EXTENSION_free( extension );
    EXPECT_GT( X509_sign( x509.get(), issuer, digestFor( issuer ) ), 0 );
    return x509;
}

// The same key and certificates twice: parsed by OpenSSL in the default context, and lent by the
// library.
struct Pair
{
    explicit Pair( const Kind &kind ) : kind( kind )
    {
        // Generated once for all tests.
        static std::map<std::string, std::pair<Ptr<EVP_PKEY>, Ptr<EVP_PKEY>>> generated;
        auto &[first, second] = generated[kind.name];
        if( !first )
        {
            first.reset( generate( kind ) );
            second.reset( generate( kind ) );
        }
        key.reset( EVP_PKEY_dup( first.get() ) );
        other.reset( EVP_PKEY_dup( second.get() ) );
        root = issue( "root", key.get(), "root", key.get(), true );
        leaf = issue( "leaf", key.get(), "root", key.get(), false );

        lentKey  = lend( key.get() );
        lentRoot = lend( root.get() );
        lentLeaf = lend( leaf.get() );
    }

    static Ptr<EVP_PKEY> lend( EVP_PKEY *from )
    {
        pb::Ref<CRY_PEM> pem = pb::adopt( cryPemTryDecode( buf( plainTextOf( from ) ).get() ) );
        EXPECT_TRUE( pem );
        pb::Ref<CRY_PKEY_PRIVATE> priv = pb::adopt( cryPkeyPrivateTryCreateFromPem( pem.get() ) );
        EXPECT_TRUE( priv );
        EVP_PKEY *lent = cry___PkeyPrivatePeekOpensslEvpPkey( priv.get() );
        EVP_PKEY_up_ref( lent );
        return Ptr<EVP_PKEY>( lent );
    }

    static Ptr<X509> lend( X509 *from )
    {
        pb::Ref<CRY_X509_CERTIFICATE> cert = pb::adopt( cryX509CertificateTryCreateFromDer( buf( derOf<X509>( i2d_X509, from ) ).get() ) );
        EXPECT_TRUE( cert );
        X509 *lent = cry___X509CertificatePeekOpensslX509( cert.get() );
        X509_up_ref( lent );
        return Ptr<X509>( lent );
    }

    Kind          kind;
    Ptr<EVP_PKEY> key, lentKey, other;
    Ptr<X509>     root, leaf, lentRoot, lentLeaf;
};

// The library's objects are always released first. The OpenSSL objects are used while the runtime
// runs or after it stopped.
class HostUse : public testing::TestWithParam<std::tuple<Kind, bool>>
{
protected:
    void SetUp() override
    {
        pair = std::make_unique<Pair>( std::get<0>( GetParam() ) );
        if( std::get<1>( GetParam() ) )
            pbRuntimeStop();
        ERR_clear_error();
    }

    void TearDown() override
    {
        EXPECT_EQ( ERR_peek_error(), 0u ) << ERR_error_string( ERR_peek_error(), nullptr );
        pair.reset();
        ERR_clear_error();
        if( !pbRuntimeStarted() )
            startFamily();
    }

    const Kind &kind() const { return pair->kind; }
    bool        isRsa() const { return EVP_PKEY_is_a( pair->key.get(), "RSA" ); }
    bool        isEc() const { return kind().curve != nullptr; }

    std::unique_ptr<Pair> pair;
};

std::string nameOf( const testing::TestParamInfo<std::tuple<Kind, bool>> &info )
{
    return std::string( std::get<0>( info.param ).name ) + ( std::get<1>( info.param ) ? "AfterStop" : "" );
}

// Operations for some kinds of keys only.
class HostUseRsa : public HostUse
{
};
class HostUseEc : public HostUse
{
};
class HostUseRsaOrEc : public HostUse
{
};

constexpr auto first = std::begin( kinds ), ed25519 = std::end( kinds ) - 1;

INSTANTIATE_TEST_SUITE_P( AllKinds, HostUse, testing::Combine( testing::ValuesIn( kinds ), testing::Bool() ), nameOf );
INSTANTIATE_TEST_SUITE_P( AllKinds, HostUseRsa, testing::Combine( testing::ValuesIn( first, first + 1 ), testing::Bool() ), nameOf );
INSTANTIATE_TEST_SUITE_P( AllKinds, HostUseEc, testing::Combine( testing::ValuesIn( first + 1, ed25519 ), testing::Bool() ), nameOf );
INSTANTIATE_TEST_SUITE_P( AllKinds, HostUseRsaOrEc, testing::Combine( testing::ValuesIn( first, ed25519 ), testing::Bool() ), nameOf );

// Moves the output of each side to the other side. True if both are done.
bool shakeHands( SSL *client, SSL *server )
{
    for( int round = 0; round < 20; round++ )
    {
        int clientDone = SSL_do_handshake( client );
        int serverDone = SSL_do_handshake( server );
        if( clientDone == 1 && serverDone == 1 )
            return true;
        for( auto [ssl, done] : { std::pair( client, clientDone ), std::pair( server, serverDone ) } )
        {
            if( done != 1 && SSL_get_error( ssl, done ) != SSL_ERROR_WANT_READ )
                return false;
        }
    }
    return false;
}

// A whole TLS session over memory. Returns its result.
std::string talk( X509 *certificate, EVP_PKEY *key, X509 *trusted, int version )
{
    Ptr<SSL_CTX> serverCtx( SSL_CTX_new( TLS_server_method() ) ), clientCtx( SSL_CTX_new( TLS_client_method() ) );
    for( SSL_CTX *ctx : { serverCtx.get(), clientCtx.get() } )
    {
        SSL_CTX_set_min_proto_version( ctx, version );
        SSL_CTX_set_max_proto_version( ctx, version );
        if( SSL_CTX_set1_groups_list( ctx, "P-256:P-384:secp256k1:brainpoolP256r1:X25519" ) != 1 )
            return "no groups";
    }
    // Both sides have the certificate, so both sign and both verify.
    for( SSL_CTX *ctx : { serverCtx.get(), clientCtx.get() } )
    {
        if( SSL_CTX_use_certificate( ctx, certificate ) != 1 || SSL_CTX_use_PrivateKey( ctx, key ) != 1 || SSL_CTX_check_private_key( ctx ) != 1 )
            return "cannot use";
        X509_STORE_add_cert( SSL_CTX_get_cert_store( ctx ), trusted );
        SSL_CTX_set_verify( ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr );
    }
    Ptr<SSL> server( SSL_new( serverCtx.get() ) ), client( SSL_new( clientCtx.get() ) );
    BIO     *serverEnd, *clientEnd;
    BIO_new_bio_pair( &serverEnd, 1 << 16, &clientEnd, 1 << 16 );
    SSL_set_bio( server.get(), serverEnd, serverEnd );
    SSL_set_bio( client.get(), clientEnd, clientEnd );
    SSL_set_accept_state( server.get() );
    SSL_set_connect_state( client.get() );
    if( !shakeHands( client.get(), server.get() ) )
        return std::string( "handshake: " ) + ERR_error_string( ERR_peek_error(), nullptr );

    std::string out = SSL_get_version( client.get() );
    out += " " + std::to_string( SSL_get_verify_result( client.get() ) ) + " " + std::to_string( SSL_get_verify_result( server.get() ) );
    for( SSL *ssl : { client.get(), server.get() } )
    {
        X509 *peer = SSL_get0_peer_certificate( ssl );
        out += peer && X509_cmp( peer, certificate ) == 0 ? " same" : " another";
    }
    char   text[16] = "";
    size_t count    = 0;
    SSL_write_ex( client.get(), "to server", 9, &count );
    SSL_read_ex( server.get(), text, sizeof text, &count );
    out += " " + std::string( text, count );
    SSL_write_ex( server.get(), "to client", 9, &count );
    SSL_read_ex( client.get(), text, sizeof text, &count );
    return out + " " + std::string( text, count );
}

int verify( X509 *leaf, X509 *root )
{
    Ptr<X509_STORE>     store( X509_STORE_new() );
    Ptr<X509_STORE_CTX> ctx( X509_STORE_CTX_new() );
    X509_STORE_add_cert( store.get(), root );
    EXPECT_EQ( X509_STORE_CTX_init( ctx.get(), store.get(), leaf, nullptr ), 1 );
    int good = X509_verify_cert( ctx.get() );
    EXPECT_EQ( good == 1, X509_STORE_CTX_get_error( ctx.get() ) == X509_V_OK );
    return good;
}

std::string sign( EVP_PKEY *key, const EVP_MD *md, std::string_view data, bool pss = false )
{
    Ptr<EVP_MD_CTX> ctx( EVP_MD_CTX_new() );
    EVP_PKEY_CTX   *keyCtx = nullptr;
    EXPECT_EQ( EVP_DigestSignInit( ctx.get(), &keyCtx, md, nullptr, key ), 1 );
    if( pss )
    {
        EXPECT_EQ( EVP_PKEY_CTX_set_rsa_padding( keyCtx, RSA_PKCS1_PSS_PADDING ), 1 );
    }
    size_t length = 0;
    EXPECT_EQ( EVP_DigestSign( ctx.get(), nullptr, &length, (const unsigned char *)data.data(), data.size() ), 1 );
    std::string signature( length, 0 );
    EXPECT_EQ( EVP_DigestSign( ctx.get(), (unsigned char *)signature.data(), &length, (const unsigned char *)data.data(), data.size() ), 1 );
    signature.resize( length );
    return signature;
}

int verifies( EVP_PKEY *key, const EVP_MD *md, std::string_view data, const std::string &signature, bool pss = false )
{
    Ptr<EVP_MD_CTX> ctx( EVP_MD_CTX_new() );
    EVP_PKEY_CTX   *keyCtx = nullptr;
    EXPECT_EQ( EVP_DigestVerifyInit( ctx.get(), &keyCtx, md, nullptr, key ), 1 );
    if( pss )
    {
        EXPECT_EQ( EVP_PKEY_CTX_set_rsa_padding( keyCtx, RSA_PKCS1_PSS_PADDING ), 1 );
    }
    int good = EVP_DigestVerify(
        ctx.get(), (const unsigned char *)signature.data(), signature.size(), (const unsigned char *)data.data(), data.size() );
    ERR_clear_error();
    return good;
}

// RSA-OAEP with SHA-256.
std::string cipher( EVP_PKEY *key, bool encrypt, const std::string &in )
{
    Ptr<EVP_PKEY_CTX> ctx( EVP_PKEY_CTX_new( key, nullptr ) );
    EXPECT_EQ( encrypt ? EVP_PKEY_encrypt_init( ctx.get() ) : EVP_PKEY_decrypt_init( ctx.get() ), 1 );
    EXPECT_EQ( EVP_PKEY_CTX_set_rsa_padding( ctx.get(), RSA_PKCS1_OAEP_PADDING ), 1 );
    EXPECT_EQ( EVP_PKEY_CTX_set_rsa_oaep_md( ctx.get(), EVP_sha256() ), 1 );
    std::string out( 1024, 0 );
    size_t      length = out.size();
    auto        run    = encrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    EXPECT_EQ( run( ctx.get(), (unsigned char *)out.data(), &length, (const unsigned char *)in.data(), in.size() ), 1 );
    out.resize( length );
    return out;
}

std::string derive( EVP_PKEY *key, EVP_PKEY *peer )
{
    Ptr<EVP_PKEY_CTX> ctx( EVP_PKEY_CTX_new( key, nullptr ) );
    EXPECT_EQ( EVP_PKEY_derive_init( ctx.get() ), 1 );
    EXPECT_EQ( EVP_PKEY_derive_set_peer( ctx.get(), peer ), 1 );
    std::string secret( 200, 0 );
    size_t      length = secret.size();
    EXPECT_EQ( EVP_PKEY_derive( ctx.get(), (unsigned char *)secret.data(), &length ), 1 );
    secret.resize( length );
    return secret;
}

}

TEST_P( HostUse, ComesFromTheContextThatItShould )
{
    const char *wanted = kind().fast ? "cry-key-decoding" : "default";
    EXPECT_STREQ( OSSL_PROVIDER_get0_name( EVP_PKEY_get0_provider( pair->lentKey.get() ) ), wanted );
    EXPECT_STREQ( OSSL_PROVIDER_get0_name( EVP_PKEY_get0_provider( X509_get0_pubkey( pair->lentLeaf.get() ) ) ), wanted );
    EXPECT_STREQ( OSSL_PROVIDER_get0_name( EVP_PKEY_get0_provider( pair->key.get() ) ), "default" );
}

TEST_P( HostUse, ServesTls )
{
    for( int version : { TLS1_2_VERSION, TLS1_3_VERSION } )
    {
        if( version > kind().newest )
            continue;
        std::string wanted = std::string( version == TLS1_3_VERSION ? "TLSv1.3" : "TLSv1.2" ) + " 0 0 same same to server to client";
        EXPECT_EQ( talk( pair->leaf.get(), pair->key.get(), pair->root.get(), version ), wanted );
        EXPECT_EQ( talk( pair->lentLeaf.get(), pair->lentKey.get(), pair->root.get(), version ), wanted );
        EXPECT_EQ( talk( pair->lentLeaf.get(), pair->lentKey.get(), pair->lentRoot.get(), version ), wanted );
        EXPECT_EQ( talk( pair->leaf.get(), pair->lentKey.get(), pair->lentRoot.get(), version ), wanted );
        EXPECT_EQ( talk( pair->lentLeaf.get(), pair->key.get(), pair->root.get(), version ), wanted );
    }
}

TEST_P( HostUse, VerifiesInStoresOfTheDefaultContext )
{
    Ptr<X509> forged = issue( "leaf", pair->key.get(), "root", pair->other.get(), false );
    for( X509 *root : { pair->root.get(), pair->lentRoot.get() } )
    {
        for( X509 *leaf : { pair->leaf.get(), pair->lentLeaf.get() } )
            EXPECT_EQ( verify( leaf, root ), 1 );
        EXPECT_EQ( verify( forged.get(), root ), 0 );
    }
    ERR_clear_error();
}

TEST_P( HostUse, MatchesCertificateAndKeyAcrossContexts )
{
    for( X509 *x509 : { pair->leaf.get(), pair->lentLeaf.get() } )
    {
        for( EVP_PKEY *key : { pair->key.get(), pair->lentKey.get() } )
        {
            EXPECT_EQ( X509_check_private_key( x509, key ), 1 );
            EXPECT_EQ( EVP_PKEY_eq( X509_get0_pubkey( x509 ), key ), 1 );
            EXPECT_EQ( X509_verify( x509, key ), 1 );
        }
        EXPECT_EQ( X509_check_private_key( x509, pair->other.get() ), 0 );
        EXPECT_EQ( ERR_GET_REASON( ERR_get_error() ), X509_R_KEY_VALUES_MISMATCH );
        ERR_clear_error();
    }
    EXPECT_EQ( X509_cmp( pair->leaf.get(), pair->lentLeaf.get() ), 0 );
}

TEST_P( HostUse, IsWrittenInTheSameBytes )
{
    auto same = [&]( const std::function<std::string( EVP_PKEY * )> &write ) {
        std::string wanted = write( pair->key.get() );
        EXPECT_FALSE( wanted.empty() );
        EXPECT_EQ( write( pair->lentKey.get() ), wanted );
    };
    same( spkiOf );
    same( plainTextOf );
    same( []( EVP_PKEY *key ) { return derOf<EVP_PKEY>( i2d_PrivateKey, key ); } );
    same( []( EVP_PKEY *key ) { return written( [&]( BIO *bio ) { return PEM_write_bio_PUBKEY( bio, key ); } ); } );
    same( []( EVP_PKEY *key ) {
        return written( [&]( BIO *bio ) { return i2d_PKCS8PrivateKey_bio( bio, key, nullptr, nullptr, 0, nullptr, nullptr ); } );
    } );
    same( []( EVP_PKEY *key ) {
        return written( [&]( BIO *bio ) { return PEM_write_bio_PrivateKey( bio, key, nullptr, nullptr, 0, nullptr, nullptr ); } );
    } );
    if( isRsa() || isEc() )
    {
        same( []( EVP_PKEY *key ) { return derOf<EVP_PKEY>( i2d_PublicKey, key ); } );
        same( []( EVP_PKEY *key ) {
            return written( [&]( BIO *bio ) { return PEM_write_bio_PrivateKey_traditional( bio, key, nullptr, nullptr, 0, nullptr, nullptr ); } );
        } );
    }
    if( isEc() )
        same( []( EVP_PKEY *key ) { return derOf<EVP_PKEY>( i2d_KeyParams, key ); } );
    // The public key of a certificate has no private part. Otherwise it is the same.
    EVP_PKEY *pub = X509_get0_pubkey( pair->lentLeaf.get() );
    EXPECT_EQ( spkiOf( pub ), spkiOf( pair->key.get() ) );
    EXPECT_EQ( written( [&]( BIO *bio ) { return PEM_write_bio_PUBKEY( bio, pub ); } ),
        written( [&]( BIO *bio ) { return PEM_write_bio_PUBKEY( bio, pair->key.get() ); } ) );
    EXPECT_EQ( written( [&]( BIO *bio ) { return PEM_write_bio_X509( bio, pair->lentLeaf.get() ); } ),
        written( [&]( BIO *bio ) { return PEM_write_bio_X509( bio, pair->leaf.get() ); } ) );
}

TEST_P( HostUse, IsWrittenEncrypted )
{
    for( EVP_PKEY *key : { pair->key.get(), pair->lentKey.get() } )
    {
        std::string text = written(
            [&]( BIO *bio ) { return PEM_write_bio_PKCS8PrivateKey( bio, key, EVP_aes_256_cbc(), "secret", 6, nullptr, nullptr ); } );
        EXPECT_TRUE( text.starts_with( "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" ) );
        Ptr<BIO>      bio( BIO_new_mem_buf( text.data(), (int)text.size() ) );
        Ptr<EVP_PKEY> again( PEM_read_bio_PrivateKey( bio.get(), nullptr, nullptr, (void *)"secret" ) );
        ASSERT_TRUE( again );
        EXPECT_EQ( plainTextOf( again.get() ), plainTextOf( pair->key.get() ) );
    }
}

TEST_P( HostUse, IsPrintedTheSame )
{
    for( auto print : { EVP_PKEY_print_private, EVP_PKEY_print_public } )
    {
        std::string wanted = written( [&]( BIO *bio ) { return print( bio, pair->key.get(), 2, nullptr ); } );
        EXPECT_GT( wanted.size(), 50u );
        EXPECT_EQ( written( [&]( BIO *bio ) { return print( bio, pair->lentKey.get(), 2, nullptr ); } ), wanted );
    }
    if( isEc() )
    {
        EXPECT_EQ( written( [&]( BIO *bio ) { return EVP_PKEY_print_params( bio, pair->lentKey.get(), 0, nullptr ); } ),
            written( [&]( BIO *bio ) { return EVP_PKEY_print_params( bio, pair->key.get(), 0, nullptr ); } ) );
    }
    std::string wanted = written( [&]( BIO *bio ) { return X509_print( bio, pair->leaf.get() ); } );
    EXPECT_NE( wanted.find( "Public Key Algorithm" ), std::string::npos );
    EXPECT_EQ( wanted.find( "Unable to load Public Key" ), std::string::npos );
    EXPECT_EQ( written( [&]( BIO *bio ) { return X509_print( bio, pair->lentLeaf.get() ); } ), wanted );
}

TEST_P( HostUse, GoesIntoCertificatesAndRequests )
{
    std::string wanted = spkiOf( pair->key.get() );
    for( EVP_PKEY *key : { pair->lentKey.get(), X509_get0_pubkey( pair->lentLeaf.get() ) } )
    {
        Ptr<X509> x509( X509_new() );
        ASSERT_EQ( X509_set_pubkey( x509.get(), key ), 1 );
        EXPECT_EQ( derOf<X509_PUBKEY>( i2d_X509_PUBKEY, X509_get_X509_PUBKEY( x509.get() ) ), wanted );
        Ptr<X509_REQ> request( X509_REQ_new() );
        ASSERT_EQ( X509_REQ_set_pubkey( request.get(), key ), 1 );
        EXPECT_EQ( derOf<X509_PUBKEY>( i2d_X509_PUBKEY, X509_REQ_get_X509_PUBKEY( request.get() ) ), wanted );
        EXPECT_GT( X509_REQ_sign( request.get(), pair->lentKey.get(), digestFor( pair->key.get() ) ), 0 );
        EXPECT_EQ( X509_REQ_verify( request.get(), pair->key.get() ), 1 );
        EXPECT_EQ( X509_REQ_verify( request.get(), pair->lentKey.get() ), 1 );
        EXPECT_EQ( X509_REQ_check_private_key( request.get(), pair->lentKey.get() ), 1 );
    }
    // Both keys verify a certificate that a lent key signed.
    Ptr<X509> signedByLent = issue( "another", pair->other.get(), "root", pair->lentKey.get(), false );
    EXPECT_EQ( verify( signedByLent.get(), pair->root.get() ), 1 );
    EXPECT_EQ( verify( signedByLent.get(), pair->lentRoot.get() ), 1 );
}

TEST_P( HostUse, GoesIntoPkcs12 )
{
    Ptr<PKCS12> p12( PKCS12_create( "secret", "name", pair->lentKey.get(), pair->lentLeaf.get(), nullptr, 0, 0, 1, 1, 0 ) );
    ASSERT_TRUE( p12 );
    std::string          der = derOf<PKCS12>( i2d_PKCS12, p12.get() );
    const unsigned char *at  = (const unsigned char *)der.data();
    Ptr<PKCS12>          read( d2i_PKCS12( nullptr, &at, (long)der.size() ) );
    EVP_PKEY            *key  = nullptr;
    X509                *x509 = nullptr;
    ASSERT_EQ( PKCS12_parse( read.get(), "secret", &key, &x509, nullptr ), 1 );
    Ptr<EVP_PKEY> ownedKey( key );
    Ptr<X509>     owned( x509 );
    EXPECT_EQ( plainTextOf( key ), plainTextOf( pair->key.get() ) );
    EXPECT_EQ( X509_cmp( x509, pair->leaf.get() ), 0 );
    EXPECT_EQ( EVP_PKEY_eq( key, pair->lentKey.get() ), 1 );
}

TEST_P( HostUse, SignsAndVerifiesAcrossContexts )
{
    bool                        fixed   = isRsa() || !isEc();
    std::vector<const EVP_MD *> digests = { EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512(), EVP_sha3_256() };
    if( !isRsa() && !isEc() )
        digests = { nullptr };
    for( const EVP_MD *md : digests )
    {
        std::string wanted = sign( pair->key.get(), md, "data" );
        std::string lent   = sign( pair->lentKey.get(), md, "data" );
        if( fixed )
        {
            EXPECT_EQ( hex( lent ), hex( wanted ) );
        }
        for( EVP_PKEY *key : { pair->key.get(), pair->lentKey.get(), X509_get0_pubkey( pair->lentLeaf.get() ) } )
        {
            EXPECT_EQ( verifies( key, md, "data", lent ), 1 );
            EXPECT_EQ( verifies( key, md, "data", wanted ), 1 );
            EXPECT_NE( verifies( key, md, "dada", lent ), 1 );
        }
        EXPECT_NE( verifies( pair->other.get(), md, "data", lent ), 1 );
        if( !isRsa() )
            continue;
        lent = sign( pair->lentKey.get(), md, "data", true );
        EXPECT_EQ( verifies( pair->key.get(), md, "data", lent, true ), 1 );
        EXPECT_NE( verifies( pair->key.get(), md, "dada", lent, true ), 1 );
        EXPECT_EQ( verifies( pair->lentKey.get(), md, "data", sign( pair->key.get(), md, "data", true ), true ), 1 );
    }
}

TEST_P( HostUseRsa, EncryptsAndDecryptsAcrossContexts )
{
    std::string data = "a session key";
    for( EVP_PKEY *to : { pair->key.get(), pair->lentKey.get(), X509_get0_pubkey( pair->lentLeaf.get() ) } )
    {
        for( EVP_PKEY *by : { pair->key.get(), pair->lentKey.get() } )
            EXPECT_EQ( cipher( by, false, cipher( to, true, data ) ), data );
    }
}

TEST_P( HostUseEc, AgreesOnSecretsAcrossContexts )
{
    Ptr<EVP_PKEY> lentOther = pbRuntimeStarted() ? Pair::lend( pair->other.get() ) : nullptr;
    std::string   wanted    = derive( pair->key.get(), pair->other.get() );
    EXPECT_EQ( wanted.size(), (size_t)( EVP_PKEY_get_bits( pair->key.get() ) / 8 ) );
    EXPECT_EQ( hex( derive( pair->lentKey.get(), pair->other.get() ) ), hex( wanted ) );
    EXPECT_EQ( hex( derive( pair->other.get(), pair->lentKey.get() ) ), hex( wanted ) );
    EXPECT_EQ( hex( derive( pair->other.get(), X509_get0_pubkey( pair->lentLeaf.get() ) ) ), hex( wanted ) );
    if( lentOther )
    {
        EXPECT_EQ( hex( derive( pair->lentKey.get(), lentOther.get() ) ), hex( wanted ) );
        EXPECT_EQ( hex( derive( pair->key.get(), lentOther.get() ) ), hex( wanted ) );
    }
}

TEST_P( HostUse, IsCopied )
{
    Ptr<EVP_PKEY> copy( EVP_PKEY_dup( pair->lentKey.get() ) );
    ASSERT_TRUE( copy );
    EXPECT_EQ( plainTextOf( copy.get() ), plainTextOf( pair->key.get() ) );
    Ptr<X509> x509( X509_dup( pair->lentLeaf.get() ) );
    ASSERT_TRUE( x509 );
    EXPECT_EQ( X509_cmp( x509.get(), pair->leaf.get() ), 0 );
    EXPECT_EQ( X509_check_private_key( x509.get(), pair->key.get() ), 1 );
    for( X509 *each : { pair->lentLeaf.get(), x509.get() } )
    {
        unsigned char digest[2][EVP_MAX_MD_SIZE];
        unsigned int  length[2];
        for( auto of : { X509_digest, X509_pubkey_digest } )
        {
            ASSERT_EQ( of( each, EVP_sha256(), digest[0], &length[0] ), 1 );
            ASSERT_EQ( of( pair->leaf.get(), EVP_sha256(), digest[1], &length[1] ), 1 );
            EXPECT_EQ( hex( { (char *)digest[0], length[0] } ), hex( { (char *)digest[1], length[1] } ) );
        }
    }
}

// Every digest of the default provider, by OpenSSL's own list.
static std::vector<Ptr<EVP_MD>> allDigests()
{
    std::vector<Ptr<EVP_MD>> all;
    EVP_MD_do_all_provided(
        nullptr,
        []( EVP_MD *md, void *to ) {
            if( std::string_view( OSSL_PROVIDER_get0_name( EVP_MD_get0_provider( md ) ) ) == "default" && EVP_MD_up_ref( md ) )
                ( (std::vector<Ptr<EVP_MD>> *)to )->emplace_back( md );
        },
        &all );
    return all;
}

TEST_P( HostUse, IsDigestedWithEveryAlgorithm )
{
    std::vector<Ptr<EVP_MD>>    fetched = allDigests();
    std::vector<const EVP_MD *> digests = { EVP_md5(), EVP_md5_sha1(), EVP_ripemd160(), EVP_sm3(), EVP_blake2b512(), EVP_blake2s256(), EVP_shake128(),
        EVP_shake256(), EVP_sha1(), EVP_sha512_256(), EVP_sha3_224() };
    for( const Ptr<EVP_MD> &each : fetched )
        digests.push_back( each.get() );
    EXPECT_GT( fetched.size(), 20u );

    auto digestOf = []( X509 *x509, const EVP_MD *md ) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int  length = 0;
        bool          done   = X509_digest( x509, md, digest, &length ) == 1;
        ERR_clear_error();
        return done ? hex( { (char *)digest, length } ) : "none";
    };
    size_t worked = 0;
    for( const EVP_MD *md : digests )
    {
        std::string wanted = digestOf( pair->leaf.get(), md );
        EXPECT_EQ( digestOf( pair->lentLeaf.get(), md ), wanted ) << EVP_MD_get0_name( md );
        worked += wanted != "none";
    }
    // Some digests do not work in the default context either.
    EXPECT_GT( worked + 5, digests.size() );
}

TEST_P( HostUse, ShowsItsNumbers )
{
    auto bigNumber = []( EVP_PKEY *key, const char *name ) {
        BIGNUM *number = nullptr;
        EXPECT_EQ( EVP_PKEY_get_bn_param( key, name, &number ), 1 ) << name;
        char       *text = BN_bn2hex( number );
        std::string out  = text ? text : "";
        OPENSSL_free( text );
        BN_free( number );
        return out;
    };
    std::vector<const char *> names;
    if( isRsa() )
        names = { OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
            OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1 };
    else if( isEc() )
        names = { OSSL_PKEY_PARAM_PRIV_KEY, OSSL_PKEY_PARAM_EC_PUB_X, OSSL_PKEY_PARAM_EC_PUB_Y, OSSL_PKEY_PARAM_EC_P, OSSL_PKEY_PARAM_EC_ORDER };
    for( const char *name : names )
        EXPECT_EQ( bigNumber( pair->lentKey.get(), name ), bigNumber( pair->key.get(), name ) ) << name;
    EXPECT_EQ( EVP_PKEY_get_bits( pair->lentKey.get() ), EVP_PKEY_get_bits( pair->key.get() ) );
    EXPECT_EQ( EVP_PKEY_get_id( pair->lentKey.get() ), EVP_PKEY_get_id( pair->key.get() ) );
    EXPECT_STREQ( EVP_PKEY_get0_type_name( pair->lentKey.get() ), EVP_PKEY_get0_type_name( pair->key.get() ) );

    Ptr<EVP_PKEY_CTX> ctx( EVP_PKEY_CTX_new( pair->lentKey.get(), nullptr ) );
    EXPECT_EQ( EVP_PKEY_check( ctx.get() ), 1 );
    EXPECT_EQ( EVP_PKEY_pairwise_check( ctx.get() ), 1 );
}

// CMS chooses the algorithms in the default context.
TEST_P( HostUseRsaOrEc, SignsCms )
{
    std::string                                                         data = "some content";
    std::unique_ptr<STACK_OF( X509 ), void ( * )( STACK_OF( X509 ) * )> none(
        sk_X509_new_null(), []( STACK_OF( X509 ) * stack ) { sk_X509_free( stack ); } );
    Ptr<X509_STORE> store( X509_STORE_new() );
    X509_STORE_add_cert( store.get(), pair->lentRoot.get() );
    Ptr<BIO>             in( BIO_new_mem_buf( data.data(), (int)data.size() ) );
    Ptr<CMS_ContentInfo> cms( CMS_sign( pair->lentLeaf.get(), pair->lentKey.get(), nullptr, in.get(), CMS_BINARY ) );
    ASSERT_TRUE( cms ) << ERR_error_string( ERR_peek_error(), nullptr );
    Ptr<BIO> out( BIO_new( BIO_s_mem() ) );
    EXPECT_EQ( CMS_verify( cms.get(), none.get(), store.get(), nullptr, out.get(), CMS_BINARY ), 1 ) << ERR_error_string( ERR_peek_error(), nullptr );
    EXPECT_EQ( contentOf( out.get() ), data );
}

TEST_P( HostUseRsaOrEc, EncryptsCms )
{
    std::string data = "some content";
    for( X509 *to : { pair->leaf.get(), pair->lentLeaf.get() } )
    {
        STACK_OF( X509 ) *stack = sk_X509_new_null();
        sk_X509_push( stack, to );
        Ptr<BIO>             in( BIO_new_mem_buf( data.data(), (int)data.size() ) );
        Ptr<CMS_ContentInfo> cms( CMS_encrypt( stack, in.get(), EVP_aes_128_cbc(), CMS_BINARY ) );
        sk_X509_free( stack );
        ASSERT_TRUE( cms ) << ERR_error_string( ERR_peek_error(), nullptr );
        for( EVP_PKEY *key : { pair->key.get(), pair->lentKey.get() } )
        {
            Ptr<BIO> out( BIO_new( BIO_s_mem() ) );
            EXPECT_EQ( CMS_decrypt( cms.get(), key, to, nullptr, out.get(), CMS_BINARY ), 1 ) << ERR_error_string( ERR_peek_error(), nullptr );
            EXPECT_EQ( contentOf( out.get() ), data );
        }
    }
}
