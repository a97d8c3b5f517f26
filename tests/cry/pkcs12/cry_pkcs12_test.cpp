#include <cry/cry_sign.h>
#include <cry/internal/cry_x509_certificate.h>
#include <cry/internal/cry_x509_certificate_chain.h>
#include <openssl_module/internal/openssl_module.h>

#include "cry/pkcs12/files.hpp"
#include "support/key_decoding.hpp"

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

using namespace support;

namespace
{

using Pkcs12 = pb::Ref<CRY_PKCS12>;

const std::string secret = "secret";

pb::Ref<CRY_PKEY_PRIVATE> privateKey( const Pkey &pkey ) { return pb::adopt( cry___PkeyPrivateTryCreateFromOpensslEvpPkeyUpRef( pkey.get() ) ); }

// The leaf's key and certificate, and some other certificates.
Pkcs12 newPkcs12( KeyKind kind, int others )
{
    static const std::vector<Cert> rest = [] {
        Chain             rsa = chainOf( KeyKind::rsa ), p384 = chainOf( KeyKind::p384 );
        std::vector<Cert> list = { chainOf( KeyKind::p256 ).intermediate, chainOf( KeyKind::p256 ).root, rsa.intermediate, p384.root,
            chainOf( KeyKind::ed25519 ).root };
        return list;
    }();
    std::vector<pb::Ref<CRY_X509_CERTIFICATE>> list;
    for( int index = 0; index < others; index++ )
        list.push_back( certificate( rest[(size_t)index] ) );
    return pb::adopt(
        cryPkcs12TryCreate( certificate( chainOf( kind ).leaf ).get(), privateKey( key( kind, 2 ) ).get(), certificates( list ).get() ) );
}

std::vector<std::string> othersOf( const Pkcs12 &pkcs12 ) { return ders( pb::adopt( cryPkcs12Certificates( pkcs12.get() ) ).get() ); }
std::string              leafOf( const Pkcs12 &pkcs12 ) { return der( pb::adopt( cryPkcs12Certificate( pkcs12.get() ) ).get() ); }

std::vector<std::string> reversed( std::vector<std::string> list ) { return { list.rbegin(), list.rend() }; }

std::string encoded( const Pkcs12 &pkcs12, const Password &password )
{
    pb::Ref<PB_BUFFER> file = pb::adopt( cryPkcs12TryEncode( pkcs12.get(), passwordString( password ).get() ) );
    EXPECT_TRUE( file );
    EXPECT_TRUE( pbBufferSensitive( file.get() ) );
    return bytes( file );
}

Bags ownBags() { return { keyBag( key( KeyKind::p256, 2 ) ), certBag( chainOf( KeyKind::p256 ).leaf ) }; }

std::string plainFile( const Bags &bags, const Mac &mac = macOf( secret ) ) { return fileOf( { dataSafe( bags ) }, mac ); }

// The text of a store in one line.
std::string flat( PB_STORE *store )
{
    std::string out = pbStoreIsArray( store ) ? "[" : "{";
    for( PB_INT index = 0; index < pbStoreLength( store ); index++ )
    {
        pb::Ref<PB_STORE> inner = pb::adopt( pbStoreStoreAt( store, index ) );
        if( !pbStoreIsArray( store ) )
            out += text( pb::adopt( pbStoreKeyAt( store, index ) ) ) + "=";
        out += ( inner ? flat( inner.get() ) : text( pb::adopt( pbStoreValueAt( store, index ) ) ) ) + ";";
    }
    return out + ( pbStoreIsArray( store ) ? "]" : "}" );
}

}

TEST( CryPkcs12, IsMadeOfItsParts )
{
    pb::Ref<CRY_X509_CERTIFICATE>  cert   = certificate( chainOf( KeyKind::p256 ).leaf );
    pb::Ref<CRY_PKEY_PRIVATE>      own    = privateKey( key( KeyKind::p256, 2 ) );
    pb::Ref<CRY_X509_CERTIFICATES> others = certificates( { certificate( chainOf( KeyKind::p256 ).root ) } );
    Pkcs12                         pkcs12 = pb::adopt( cryPkcs12TryCreate( cert.get(), own.get(), others.get() ) );
    ASSERT_TRUE( pkcs12 );
    EXPECT_EQ( pb::adopt( cryPkcs12Certificate( pkcs12.get() ) ).get(), cert.get() );
    EXPECT_EQ( pb::adopt( cryPkcs12PrivateKey( pkcs12.get() ) ).get(), own.get() );
    EXPECT_EQ( pb::adopt( cryPkcs12Certificates( pkcs12.get() ) ).get(), others.get() );

    // A later edit of the collection by the caller does not change the object.
    cryX509CertificatesAppendCertificate( others.handle(), cert.get() );
    EXPECT_EQ( othersOf( pkcs12 ), std::vector{ der( chainOf( KeyKind::p256 ).root ) } );
    EXPECT_EQ( cryX509CertificatesCertificatesLength( others.get() ), 2 );
}

TEST( CryPkcs12, NoCertificatesAreAnEmptyCollection )
{
    pb::Ref<CRY_X509_CERTIFICATE> cert   = certificate( chainOf( KeyKind::rsa ).leaf );
    Pkcs12                        pkcs12 = pb::adopt( cryPkcs12TryCreate( cert.get(), privateKey( key( KeyKind::rsa, 2 ) ).get(), nullptr ) );
    ASSERT_TRUE( pkcs12 );
    pb::Ref<CRY_X509_CERTIFICATES> others = pb::adopt( cryPkcs12Certificates( pkcs12.get() ) );
    ASSERT_TRUE( others );
    EXPECT_EQ( cryX509CertificatesCertificatesLength( others.get() ), 0 );
}

TEST( CryPkcs12, AKeyOfAnotherCertificateIsRefused )
{
    PB_INT before = pbObjLiveCount();
    for( KeyKind kind : allKeyKinds )
    {
        for( KeyKind other : allKeyKinds )
        {
            pb::Ref<CRY_X509_CERTIFICATE> cert = certificate( chainOf( kind ).leaf );
            EXPECT_FALSE( pb::adopt( cryPkcs12TryCreate( cert.get(), privateKey( key( other, 1 ) ).get(), nullptr ) ) )
                << nameOf( kind ) << nameOf( other );
            EXPECT_EQ( (bool)pb::adopt( cryPkcs12TryCreate( cert.get(), privateKey( key( other, 2 ) ).get(), nullptr ) ), kind == other )
                << nameOf( kind ) << nameOf( other );
        }
    }
    EXPECT_EQ( pbObjLiveCount(), before );
    takeErrors();
}

TEST( CryPkcs12, ReleasesItsParts )
{
    PB_INT before = pbObjLiveCount();
    {
        Pkcs12 pkcs12 = newPkcs12( KeyKind::p256, 3 );
        EXPECT_GT( pbObjLiveCount(), before );
        Pkcs12 read = pkcs12Of( encoded( pkcs12, secret ), secret );
        EXPECT_TRUE( read );
        EXPECT_FALSE( pkcs12Of( encoded( pkcs12, secret ), "wrong" ) );
        EXPECT_FALSE( pkcs12Of( plainFile( { certBag( chainOf( KeyKind::p256 ).leaf ) } ), secret ) );
        EXPECT_FALSE( pkcs12Of( plainFile( { keyBag( key( KeyKind::p256 ) ) } ), secret ) );
    }
    EXPECT_EQ( pbObjLiveCount(), before );
    takeErrors();
}

TEST( CryPkcs12, StandardFunctionsGoByAddress )
{
    Pkcs12 one = newPkcs12( KeyKind::p256, 0 ), other = newPkcs12( KeyKind::p256, 0 );
    EXPECT_TRUE( cryPkcs12Equals( one.get(), one.get() ) );
    EXPECT_FALSE( cryPkcs12Equals( one.get(), other.get() ) );
    EXPECT_EQ( cryPkcs12Compare( one.get(), other.get() ) < 0, one.get() < other.get() );
    EXPECT_EQ( cryPkcs12Compare( one.get(), other.get() ), -cryPkcs12Compare( other.get(), one.get() ) );
    EXPECT_STREQ( pbSortName( cryPkcs12Sort() ), "CRY_PKCS12" );
    char wanted[64];
    std::snprintf( wanted, sizeof wanted, "CRY_PKCS12(0x%llx)", (unsigned long long)(uintptr_t)one.get() );
    EXPECT_EQ( text( pb::adopt( cryPkcs12ToString( one.get() ) ) ), wanted );
}

TEST( CryPkcs12, StoreHoldsTheKeyTheCertificateAndTheOthers )
{
    // Ed25519 signatures of the same data are always equal.
    std::string seed = "thirty-two bytes make one seed..";
    Pkey pkey  = Pkey( EVP_PKEY_new_raw_private_key( EVP_PKEY_ED25519, nullptr, (const unsigned char *)seed.data(), seed.size() ), EVP_PKEY_free );
    auto named = [&]( const char *subject, const char *serial ) {
        return certificate( makeCertificate( { .subject = subject, .subjectKey = pkey, .serial = serial } ) );
    };
    pb::Ref<CRY_X509_CERTIFICATE> cert   = named( "CN=a", "1" );
    Pkcs12                        pkcs12 = pb::adopt(
        cryPkcs12TryCreate( cert.get(), privateKey( pkey ).get(), certificates( { named( "CN=b", "2" ), named( "CN=c", "3" ) } ).get() ) );
    ASSERT_TRUE( pkcs12 );
    pb::Ref<PB_STORE> store = pb::adopt( cryPkcs12Store( pkcs12.get() ) );
    EXPECT_EQ( flat( store.get() ),
        "{privateKey=[-----BEGIN PRIVATE KEY-----;"
        "MC4CAQAwBQYDK2VwBCIEIHRoaXJ0eS10d28gYnl0ZXMgbWFrZSBvbmUgc2VlZC4u;"
        "-----END PRIVATE KEY-----;"
        "];certificate=[-----BEGIN CERTIFICATE-----;"
        "MIHDMHegAwIBAgIBATAFBgMrZXAwDDEKMAgGA1UEAwwBYTAeFw0yMDAxMDEwMDAw;"
        "MDBaFw0zOTEyMzEyMzU5NTlaMAwxCjAIBgNVBAMMAWEwKjAFBgMrZXADIQAvXqoJ;"
        "ZPWtE4iIfz1kOPV+bwu3NuWbY9rzqSQWbqYdMDAFBgMrZXADQQCXQI2xMvxkwyF5;"
        "6WKny0R8XWX/MbopjYU3F+6NB8knO1Drarl7TPwNJS8SusGaML3xQOeSbADbFIe3;"
        "cPkUOqEM;-----END CERTIFICATE-----;"
        "];certificates=[[-----BEGIN CERTIFICATE-----;"
        "MIHDMHegAwIBAgIBAjAFBgMrZXAwDDEKMAgGA1UEAwwBYjAeFw0yMDAxMDEwMDAw;"
        "MDBaFw0zOTEyMzEyMzU5NTlaMAwxCjAIBgNVBAMMAWIwKjAFBgMrZXADIQAvXqoJ;"
        "ZPWtE4iIfz1kOPV+bwu3NuWbY9rzqSQWbqYdMDAFBgMrZXADQQBNsHGUFLfXx2Ba;"
        "4u4MmHSEBRPtHGG2vLLJ+viAzR0D6B1vKA3ilgdYxZU9+X+PecA+7/aa9x1wfNe5;"
        "1ebllL0O;-----END CERTIFICATE-----;"
        "];[-----BEGIN CERTIFICATE-----;"
        "MIHDMHegAwIBAgIBAzAFBgMrZXAwDDEKMAgGA1UEAwwBYzAeFw0yMDAxMDEwMDAw;"
        "MDBaFw0zOTEyMzEyMzU5NTlaMAwxCjAIBgNVBAMMAWMwKjAFBgMrZXADIQAvXqoJ;"
        "ZPWtE4iIfz1kOPV+bwu3NuWbY9rzqSQWbqYdMDAFBgMrZXADQQDhgTzijYPgsoo2;"
        "GxVsX6tb96NKhRYnuv+vF/0vVNUMPrwAbLmA1etoMGtKR4gMtHgCs7Uz2x6i0fPp;"
        "/dE0SYkH;-----END CERTIFICATE-----;"
        "];];}" );

    pb::Ref<PB_STORE>         inner = pb::adopt( pbStoreStoreCstr( store.get(), "privateKey", -1 ) );
    pb::Ref<CRY_PKEY_PRIVATE> key   = pb::adopt( cryPkeyPrivateTryRestore( inner.get() ) );
    ASSERT_TRUE( key );
    EXPECT_TRUE( cryPkeyPrivateEquals( key.get(), privateKey( pkey ).get() ) );
    EXPECT_NE( pb::adopt( cryPkcs12Store( pkcs12.get() ) ).get(), store.get() );

    // Without other certificates the array is empty.
    store = pb::adopt( cryPkcs12Store( newPkcs12( KeyKind::p256, 0 ).get() ) );
    EXPECT_EQ( pbStoreLength( store.get() ), 3 );
    inner = pb::adopt( pbStoreStoreCstr( store.get(), "certificates", -1 ) );
    ASSERT_TRUE( inner );
    EXPECT_EQ( flat( inner.get() ), "[]" );
}

// ---- encoding and reading again

TEST( CryPkcs12, WhatIsEncodedReadsAsTheSame )
{
    for( KeyKind kind : { KeyKind::rsa, KeyKind::p256, KeyKind::ed25519 } )
    {
        for( int others = 0; others <= 5; others++ )
        {
            Pkcs12      pkcs12 = newPkcs12( kind, others );
            std::string file   = encoded( pkcs12, secret );
            Pkcs12      read   = pkcs12Of( file, secret );
            ASSERT_TRUE( read ) << nameOf( kind ) << others;
            EXPECT_EQ( keyText( read.get() ), keyText( pkcs12.get() ) );
            EXPECT_EQ( leafOf( read ), der( chainOf( kind ).leaf ) );
            ASSERT_EQ( othersOf( pkcs12 ).size(), (size_t)others );
            EXPECT_EQ( othersOf( read ), reversed( othersOf( pkcs12 ) ) ) << nameOf( kind );
            EXPECT_EQ( readByFamily( file, secret ), readByOpenssl( file, secret ) );
            EXPECT_FALSE( pkcs12Of( file, "wrong" ) );
            EXPECT_FALSE( pkcs12Of( file, {} ) );
        }
    }
    takeErrors();
}

TEST( CryPkcs12, TheOthersAreInOrderAgainAfterTwice )
{
    Pkcs12 pkcs12 = newPkcs12( KeyKind::p256, 4 );
    Pkcs12 twice  = pkcs12Of( encoded( pkcs12Of( encoded( pkcs12, secret ), secret ), secret ), secret );
    ASSERT_TRUE( twice );
    EXPECT_EQ( othersOf( twice ), othersOf( pkcs12 ) );
}

TEST( CryPkcs12, EveryPasswordOpensItsOwnFile )
{
    std::vector<Password>    passwords = { std::nullopt, "", "secret", "Secret", "πάσσωορδ", "\xF0\x9F\x94\x91", std::string( 5000, 'p' ),
           std::string( 5001, 'p' ) };
    std::vector<std::string> files;
    for( const Password &password : passwords )
        files.push_back( encoded( newPkcs12( KeyKind::p256, 1 ), password ) );
    for( size_t file = 0; file < files.size(); file++ )
    {
        for( size_t password = 0; password < passwords.size(); password++ )
        {
            // For no password and for an empty password, OpenSSL tries both.
            bool opens = file == password || ( file < 2 && password < 2 );
            EXPECT_EQ( (bool)pkcs12Of( files[file], passwords[password] ), opens ) << file << ", " << password;
            EXPECT_EQ( readByOpenssl( files[file], passwords[password] ).read, opens ) << file << ", " << password;
        }
    }
    takeErrors();
}

TEST( CryPkcs12, APasswordWithAZeroOpensAndMakesNothing )
{
    // Up to the U+0000, each of these passwords would be right for one of the files.
    std::vector<std::string> passwords = { secret + std::string( "\0more", 5 ), std::string( "\0secret", 7 ), std::string( 1, '\0' ), secret + '\0' };
    for( const Password &right : { Password( secret ), Password( "" ), Password() } )
    {
        std::string file = encoded( newPkcs12( KeyKind::p256, 0 ), right );
        for( const std::string &password : passwords )
        {
            Read read = readByFamily( file, password );
            EXPECT_FALSE( read.read ) << password.size();
            EXPECT_EQ( read.said, "the password holds U+0000" );
            EXPECT_EQ( read.code, 0 );
        }
    }
    for( const std::string &password : passwords )
        EXPECT_EQ( cryPkcs12TryEncode( newPkcs12( KeyKind::p256, 0 ).get(), str( password ).get() ), nullptr ) << password.size();
    takeErrors();
}

TEST( CryPkcs12, NamesAndKeyIdsAreWrittenAgain )
{
    const Chain c    = chainOf( KeyKind::p256 );
    std::string file = plainFile( { keyBag( key( KeyKind::p256, 2 ) ), withKeyId( named( certBag( c.leaf ), "my λ" ), "id" ), certBag( c.root ),
        withKeyId( named( certBag( c.intermediate ), "between" ), "other id" ) } );
    for( bool fast : { true, false } )
    {
        KeyDecoding used( fast );
        Pkcs12      first = pkcs12Of( file, secret ), second = pkcs12Of( encoded( first, secret ), secret );
        ASSERT_TRUE( second );
        EXPECT_EQ( labelsOf( first.get() ), ( std::vector<std::string>{ "\"my λ\", \"id\"", "\"between\", \"other id\"", "none, none" } ) );
        // OpenSSL gives the key and the leaf the same key id: the SHA-1 digest of the certificate.
        // The order of the other certificates is reversed.
        unsigned char digest[20];
        ASSERT_EQ( X509_digest( c.leaf.get(), EVP_sha1(), digest, nullptr ), 1 );
        std::string keyId( (const char *)digest, sizeof digest );
        EXPECT_EQ(
            labelsOf( second.get() ), ( std::vector<std::string>{ "\"my λ\", \"" + keyId + '"', "none, none", "\"between\", \"other id\"" } ) );
    }
}

TEST( CryPkcs12, ANameThatCannotBeWrittenGivesNoFile )
{
    // PKCS12_create fails at it.
    Cert strange( X509_dup( chainOf( KeyKind::p256 ).root.get() ), X509_free );
    ASSERT_EQ( X509_alias_set1( strange.get(), (const unsigned char *)"\xFF", 1 ), 1 );
    pb::Ref<CRY_X509_CERTIFICATES> others = certificates( { certificate( strange ) } );
    Pkcs12                         pkcs12 = pb::adopt(
        cryPkcs12TryCreate( certificate( chainOf( KeyKind::p256 ).leaf ).get(), privateKey( key( KeyKind::p256, 2 ) ).get(), others.get() ) );
    ASSERT_TRUE( pkcs12 );
    PB_INT before = pbObjLiveCount();
    EXPECT_EQ( cryPkcs12TryEncode( pkcs12.get(), str( secret ).get() ), nullptr );
    EXPECT_EQ( pbObjLiveCount(), before );
    takeErrors();
}

TEST( CryPkcs12, ManyCertificatesAreReadBack )
{
    std::vector<pb::Ref<CRY_X509_CERTIFICATE>> list( 12000, certificate( chainOf( KeyKind::p256 ).root ) );
    list[1]       = certificate( chainOf( KeyKind::p256 ).intermediate );
    Pkcs12 pkcs12 = pb::adopt( cryPkcs12TryCreate(
        certificate( chainOf( KeyKind::p256 ).leaf ).get(), privateKey( key( KeyKind::p256, 2 ) ).get(), certificates( list ).get() ) );
    for( const Password &password : { Password( secret ), Password() } )
    {
        Pkcs12 read = pkcs12Of( encoded( pkcs12, password ), password );
        ASSERT_TRUE( read );
        EXPECT_EQ( othersOf( read ), reversed( othersOf( pkcs12 ) ) );
    }
}

TEST( CryPkcs12, MoreBytesThanABioTakesAreRefused )
{
    PB_BYTE           *bytes; // never touched, so they need no real memory
    pb::Ref<PB_BUFFER> huge = pb::adopt( pb___BufferCreateLength( (PB_INT)INT32_MAX + 1, &bytes ) );
    pb::Ref<PB_STRING> said;
    int32_t            code = 7;
    EXPECT_EQ( cryPkcs12TryCreateFromBufferWithDiagnosticsAndCode( huge.get(), nullptr, said.handle(), &code ), nullptr );
    EXPECT_EQ( text( said ), "BIO_write() failed" );
    EXPECT_EQ( code, 0 );
}

TEST( CryPkcs12, EncodingTwiceGivesDifferentBytes )
{
    Pkcs12 pkcs12 = newPkcs12( KeyKind::p256, 0 );
    EXPECT_NE( encoded( pkcs12, secret ), encoded( pkcs12, secret ) );
}

TEST( CryPkcs12, EncodingHidesTheKey )
{
    // A part of the private number that no other part of the file can hold.
    std::string file  = encoded( newPkcs12( KeyKind::p256, 1 ), secret );
    BIGNUM     *value = nullptr;
    ASSERT_EQ( EVP_PKEY_get_bn_param( key( KeyKind::p256, 2 ).get(), "priv", &value ), 1 );
    std::string number( 32, '\0' );
    BN_bn2binpad( value, (unsigned char *)number.data(), 32 );
    BN_free( value );
    EXPECT_EQ( file.find( number.substr( 0, 8 ) ), file.npos );
    EXPECT_EQ( file.find( der( chainOf( KeyKind::p256 ).leaf ).substr( 0, 100 ) ), file.npos );
    // In a file that is not encrypted, the number is found.
    EXPECT_NE( plainFile( ownBags() ).find( number.substr( 0, 8 ) ), std::string::npos );
    EXPECT_EQ( ERR_peek_error(), 0u );
}

// ---- the diagnostics of reading

TEST( CryPkcs12, AListOfOthersIsToldOnSuccess )
{
    const Chain c = chainOf( KeyKind::p256 );
    for( bool listed : { false, true } )
    {
        Bags bags = ownBags();
        if( listed )
            bags.push_back( certBag( c.root ) );
        std::string file = plainFile( bags );
        PB_STRING  *said = nullptr;
        int32_t     code = 7;
        EXPECT_TRUE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnosticsAndCode( buf( file ).get(), str( secret ).get(), &said, &code ) ) );
        EXPECT_EQ( text( pb::adopt( said ) ), listed ? "sk_X509_pop() failed" : "(null)" );
        EXPECT_EQ( code, 0 );
        said = nullptr;
        EXPECT_TRUE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( buf( file ).get(), str( secret ).get(), &said ) ) );
        EXPECT_EQ( text( pb::adopt( said ) ), listed ? "sk_X509_pop() failed" : "(null)" );
    }
}

TEST( CryPkcs12, WhatTheReferenceHeldIsReleased )
{
    PB_INT before = pbObjLiveCount();
    {
        pb::Ref<PB_BUFFER> alone = buf( plainFile( ownBags() ) ), none = buf( "none" );
        Bags               more = ownBags();
        more.push_back( certBag( chainOf( KeyKind::p256 ).root ) );
        pb::Ref<PB_BUFFER> listed   = buf( plainFile( more ) );
        pb::Ref<PB_STRING> password = str( secret ), wrong = str( "wrong" ), said = str( "old" );
        PB_STRING         *old = said.get();
        // If there is no text to store, the old string stays.
        EXPECT_TRUE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( alone.get(), password.get(), said.handle() ) ) );
        EXPECT_EQ( said.get(), old );
        PB_INT live = pbObjLiveCount();
        EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( none.get(), password.get(), said.handle() ) ) );
        EXPECT_EQ( text( said ), "d2i_PKCS12_bio() failed" );
        EXPECT_EQ( pbObjLiveCount(), live );
        EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( alone.get(), wrong.get(), said.handle() ) ) );
        EXPECT_TRUE( text( said ).starts_with( "PKCS12_parse() failed: " ) );
        EXPECT_EQ( pbObjLiveCount(), live );
        EXPECT_TRUE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( listed.get(), password.get(), said.handle() ) ) );
        EXPECT_EQ( text( said ), "sk_X509_pop() failed" );
        EXPECT_EQ( pbObjLiveCount(), live );
    }
    EXPECT_EQ( pbObjLiveCount(), before );
    takeErrors();
}

TEST( CryPkcs12, AddressesMayBeNull )
{
    std::string file = plainFile( ownBags() );
    PB_STRING  *said = nullptr;
    int32_t     code = 7;
    EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnosticsAndCode( buf( file ).get(), nullptr, nullptr, &code ) ) );
    EXPECT_EQ( ERR_GET_LIB( (unsigned long)code ), ERR_LIB_PKCS12 );
    EXPECT_EQ( ERR_GET_REASON( (unsigned long)code ), PKCS12_R_MAC_VERIFY_FAILURE );
    EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnosticsAndCode( buf( file ).get(), nullptr, &said, nullptr ) ) );
    EXPECT_TRUE( text( pb::adopt( said ) ).find( "mac verify failure" ) != std::string::npos );
    EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnosticsAndCode( buf( file ).get(), nullptr, nullptr, nullptr ) ) );
    EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( buf( file ).get(), nullptr, nullptr ) ) );
    EXPECT_TRUE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnostics( buf( file ).get(), str( secret ).get(), nullptr ) ) );
    takeErrors();
}

TEST( CryPkcs12, EveryFailureHasItsOwnText )
{
    const Chain c     = chainOf( KeyKind::p256 );
    std::string whole = plainFile( ownBags() );
    auto        said  = []( const std::string &file, const Password &password = secret ) {
        Read read = readByFamily( file, password );
        EXPECT_FALSE( read.read );
        // There is a code only if PKCS12_parse failed, or if it was not called because it would
        // take too long.
        EXPECT_EQ( read.code != 0, read.said.starts_with( "PKCS12_parse() failed: error:" ) || read.refused() ) << read;
        return read.said;
    };
    constexpr char undecodable[] = "d2i_PKCS12_bio() failed", noKey[] = "PKCS12_parse() returned no private key!",
                   noCertificate[] = "PKCS12_parse() returned no certificate!";
    constexpr char wrong[]         = "PKCS12_parse() failed: error:11800071:PKCS12 routines::mac verify failure";
    constexpr char unsupported[]   = "PKCS12_parse() failed: error:0308010C:digital envelope routines::unsupported";

    EXPECT_EQ( said( whole, "wrong" ), wrong );
    EXPECT_EQ( said( whole, {} ), wrong );
    EXPECT_EQ( said( plainFile( ownBags(), { .password = secret, .unknown = true } ) ), unsupported );
    std::string unknownCipher = said( plainFile( { shroudedGarbage( sayingRounds( "1", unknownOid ) ), certBag( c.leaf ) } ) );
    EXPECT_EQ( unknownCipher, "PKCS12_parse() failed: error:03000079:digital envelope routines::unknown pbe algorithm" );
    EXPECT_EQ( said( plainFile( { certBag( c.leaf ), certBag( c.root ) } ) ), noKey );
    EXPECT_EQ( said( plainFile( {} ) ), noKey );
    EXPECT_EQ( said( plainFile( { keyBag( key( KeyKind::p256, 2 ) ) } ) ), noCertificate );
    EXPECT_EQ( said( plainFile( { keyBag( key( KeyKind::p256, 2 ) ), certBag( c.root ) } ) ), noCertificate );
    EXPECT_EQ( said( "" ), undecodable );
    EXPECT_EQ( said( "garbage" ), undecodable );
    EXPECT_EQ( said( std::string( 1000, '\0' ) ), undecodable );
    EXPECT_EQ( said( der( c.leaf ) ), undecodable );
    EXPECT_EQ( said( pemText( c.leaf ) ), undecodable );
    EXPECT_EQ( said( pkcs8Text( key( KeyKind::p256, 2 ).get() ) ), undecodable );
    for( size_t length : { (size_t)1, (size_t)4, whole.size() / 2, whole.size() - 1 } )
        EXPECT_EQ( said( whole.substr( 0, length ) ), undecodable ) << length;
    std::string refused = said( fileOf( { encryptedGarbage( sayingRounds( "10000001" ) ) }, noMac ), {} );
    EXPECT_EQ( ( std::set<std::string>{ wrong, unsupported, unknownCipher, noKey, noCertificate, undecodable, refused } ).size(), 7u );
}

TEST( CryPkcs12, TheCodeIsOpensslsErrorAndNoOlderOne )
{
    std::string file = plainFile( ownBags() );
    raiseError();
    PB_STRING *said = nullptr;
    int32_t    code = 0;
    EXPECT_FALSE( pb::adopt( cryPkcs12TryCreateFromBufferWithDiagnosticsAndCode( buf( file ).get(), str( "wrong" ).get(), &said, &code ) ) );
    EXPECT_EQ( code, 0x11800071 );
    EXPECT_EQ( text( pb::adopt( said ) ), "PKCS12_parse() failed: error:11800071:PKCS12 routines::mac verify failure" );
    // The older error stays in front.
    std::vector<unsigned long> left = takeErrors();
    ASSERT_FALSE( left.empty() );
    EXPECT_EQ( left[0], raisedError );
    // A good file is read although the queue has an older error.
    raiseError();
    EXPECT_TRUE( pkcs12Of( file, secret ) );
    EXPECT_EQ( takeErrors(), std::vector<unsigned long>( { raisedError } ) );
}

TEST( CryPkcs12, NoErrorIsLeftWhenAFileIsRead )
{
    takeErrors();
    for( const Password &password : { Password( secret ), Password(), Password( "" ) } )
    {
        // Without a password, the empty password is tried second.
        ASSERT_TRUE( pkcs12Of( plainFile( ownBags(), macOf( password ) ), password ) );
        EXPECT_EQ( takeErrors(), std::vector<unsigned long>() );
        ASSERT_TRUE( pkcs12Of( encoded( newPkcs12( KeyKind::ed25519, 2 ), password ), password ) );
        EXPECT_EQ( takeErrors(), std::vector<unsigned long>() );
    }
}

// ---- contexts

TEST( CryPkcs12, OldFilesAreReadAndTheDefaultContextStaysAsItWas )
{
    NEED_OLD_ALGORITHMS;
    auto rc2 = [] { return pbes1( NID_pbe_WithSHA1And40BitRC2_CBC, 1 ); };
    ASSERT_EQ( EVP_CIPHER_fetch( nullptr, "RC2-40-CBC", nullptr ), nullptr );
    takeErrors();
    OSSL_LIB_CTX *before = OSSL_LIB_CTX_set0_default( nullptr );
    std::string   file   = fileOf( { encryptedSafe( { certBag( chainOf( KeyKind::p256 ).leaf ) }, rc2(), secret ),
                                       dataSafe( { shroudedBag( key( KeyKind::p256, 2 ), rc2(), secret ) } ) },
            macOf( secret, 2, EVP_sha1() ) );
    Pkcs12        read   = pkcs12Of( file, secret );
    ASSERT_TRUE( read );
    EXPECT_EQ( keyText( read.get() ), pkcs8Text( key( KeyKind::p256, 2 ).get() ) );
    EXPECT_EQ( EVP_CIPHER_fetch( nullptr, "RC2-40-CBC", nullptr ), nullptr );
    EXPECT_EQ( EVP_CIPHER_fetch( nullptr, "RC4", nullptr ), nullptr );
    EXPECT_EQ( OSSL_PROVIDER_available( nullptr, "legacy" ), 0 );
    EXPECT_EQ( OSSL_LIB_CTX_set0_default( nullptr ), before );
    takeErrors();
    // The same after a file that cannot be read.
    EXPECT_FALSE( pkcs12Of( file, "wrong" ) );
    EXPECT_EQ( OSSL_PROVIDER_available( nullptr, "legacy" ), 0 );
    EXPECT_EQ( OSSL_LIB_CTX_set0_default( nullptr ), before );
    takeErrors();
}

TEST( CryPkcs12, TheContextOfOldAlgorithmsIsMadeOnceAndApart )
{
    OSSL_LIB_CTX *context = openssl___LegacyContext();
    ASSERT_NE( context, nullptr );
    EXPECT_EQ( openssl___LegacyContext(), context );
    EXPECT_NE( context, OSSL_LIB_CTX_get0_global_default() );
    EXPECT_EQ( OSSL_PROVIDER_available( context, "default" ), 1 );
    EXPECT_EQ( OSSL_PROVIDER_available( context, "legacy" ), (int)oldAlgorithmsInstalled() );
    EXPECT_EQ( ERR_peek_error(), 0u );
    EVP_CIPHER *cipher = EVP_CIPHER_fetch( context, "AES-128-CBC", nullptr );
    EXPECT_NE( cipher, nullptr );
    EVP_CIPHER_free( cipher );
    std::vector<std::thread> threads;
    std::atomic<int>         same = 0;
    for( int thread = 0; thread < 4; thread++ )
        threads.emplace_back( [&] { same += openssl___LegacyContext() == context; } );
    for( std::thread &thread : threads )
        thread.join();
    EXPECT_EQ( same, 4 );
}

TEST( CryPkcs12, WhatWasReadIsUsedLikeAnyOther )
{
    for( KeyKind kind : { KeyKind::rsa, KeyKind::p256, KeyKind::p384 } )
    {
        Chain  chain = chainOf( kind );
        Pkcs12 read  = pkcs12Of( createdFile( secret, key( kind, 2 ), chain.leaf, { chain.intermediate, chain.root } ), secret );
        ASSERT_TRUE( read ) << nameOf( kind );
        pb::Ref<CRY_PKEY_PRIVATE>      key    = pb::adopt( cryPkcs12PrivateKey( read.get() ) );
        pb::Ref<CRY_X509_CERTIFICATE>  cert   = pb::adopt( cryPkcs12Certificate( read.get() ) );
        pb::Ref<CRY_X509_CERTIFICATES> others = pb::adopt( cryPkcs12Certificates( read.get() ) );
        EXPECT_TRUE( cryX509CertificateCheckPrivateKey( cert.get(), key.get() ) );

        pb::Ref<PB_BUFFER>       data      = buf( "data" );
        pb::Ref<PB_BUFFER>       signature = pb::adopt( crySignTrySign( CRY_HASH_ALGORITHM_SHA2_256, key.get(), data.get() ) );
        pb::Ref<CRY_PKEY_PUBLIC> pub       = pb::adopt( cryX509CertificatePublicKey( cert.get() ) );
        ASSERT_TRUE( signature && pub ) << nameOf( kind );
        EXPECT_TRUE( crySignVerify( CRY_HASH_ALGORITHM_SHA2_256, pub.get(), signature.get(), data.get() ) );
        EXPECT_FALSE( crySignVerify( CRY_HASH_ALGORITHM_SHA2_256, pub.get(), signature.get(), buf( "date" ).get() ) );

        pb::Ref<CRY_X509_CERTIFICATES> trusted = certificates( { certificate( chain.root ) } );
        pb::Ref<CRY_X509_CERTIFICATES> path    = pb::adopt(
            cry___X509CertificateChainTryVerifyCertificate( cert.get(), others.get(), trusted.get(), support::time( leafTime ).get() ) );
        ASSERT_TRUE( path ) << nameOf( kind );
        EXPECT_EQ( ders( path.get() ), ( std::vector{ der( chain.leaf ), der( chain.intermediate ), der( chain.root ) } ) );
    }
}

TEST( CryPkcs12, KeysComeOutInTheContextsThatKeysAreIn )
{
    for( KeyKind kind : allKeyKinds )
    {
        for( bool old : { false, true } )
        {
            int         algorithm = old ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : 0;
            std::string file      = createdFile( secret, key( kind, 2 ), chainOf( kind ).leaf, { chainOf( kind ).root }, algorithm, algorithm );
            for( bool fast : { true, false } )
            {
                KeyDecoding used( fast );
                Pkcs12      read = pkcs12Of( file, secret );
                ASSERT_TRUE( read ) << nameOf( kind );
                pb::Ref<CRY_PKEY_PRIVATE> own   = pb::adopt( cryPkcs12PrivateKey( read.get() ) );
                EVP_PKEY                 *pkey  = cry___PkeyPrivatePeekOpensslEvpPkey( own.get() );
                bool                      quick = fast && ( kind == KeyKind::rsa || kind == KeyKind::p256 || kind == KeyKind::p384 );
                EXPECT_EQ( openssl___ContextOf( pkey ) != nullptr, quick ) << nameOf( kind ) << fast;
                // If it is not, the key belongs to the process's own provider.
                if( !quick )
                    EXPECT_EQ( EVP_PKEY_get0_provider( pkey ), EVP_PKEY_get0_provider( key( kind ).get() ) ) << nameOf( kind );
            }
        }
    }
}

TEST( CryPkcs12, SeveralThreadsReadAtOnce )
{
    std::string              file = createdFile( secret, key( KeyKind::p256, 2 ), chainOf( KeyKind::p256 ).leaf, { chainOf( KeyKind::p256 ).root } );
    pb::Ref<PB_BUFFER>       shared   = buf( file );
    pb::Ref<PB_STRING>       password = str( secret ), wrong = str( "wrong" );
    std::atomic<int>         reads = 0, failures = 0;
    std::vector<std::thread> threads;
    for( int thread = 0; thread < 4; thread++ )
    {
        threads.emplace_back( [&] {
            for( int index = 0; index < 10; index++ )
            {
                reads += (bool)pb::adopt( cryPkcs12TryCreateFromBuffer( shared.get(), password.get() ) );
                failures += !pb::adopt( cryPkcs12TryCreateFromBuffer( shared.get(), wrong.get() ) );
            }
        } );
    }
    for( std::thread &thread : threads )
        thread.join();
    EXPECT_EQ( reads, 40 );
    EXPECT_EQ( failures, 40 );
}

// ---- forms of files

TEST( CryPkcs12, BytesBehindTheFileDoNotMatter )
{
    std::string file = plainFile( ownBags() );
    for( const std::string &behind : { std::string( "x" ), std::string( 100000, '\0' ), file, std::string( "\x30\x80", 2 ) } )
    {
        EXPECT_TRUE( pkcs12Of( file + behind, secret ) ) << behind.size();
        EXPECT_EQ( readByFamily( file + behind, secret ), readByOpenssl( file + behind, secret ) ) << behind.size();
    }
    EXPECT_FALSE( pkcs12Of( "x" + file, secret ) );
    takeErrors();
}

namespace
{

// Removes one element from the front of some DER and gives it with its header.
std::string takeElement( std::string_view &rest )
{
    const unsigned char *at = (const unsigned char *)rest.data();
    long                 length;
    int                  tag, kind;
    EXPECT_EQ( ASN1_get_object( &at, &length, &tag, &kind, (long)rest.size() ) & 0x80, 0 );
    size_t      whole = (size_t)( at - (const unsigned char *)rest.data() ) + (size_t)length;
    std::string element( rest.substr( 0, whole ) );
    rest.remove_prefix( whole );
    return element;
}

std::string_view contentOf( std::string_view element )
{
    const unsigned char *at = (const unsigned char *)element.data();
    long                 length;
    int                  tag, kind;
    EXPECT_EQ( ASN1_get_object( &at, &length, &tag, &kind, (long)element.size() ) & 0x80, 0 );
    return { (const char *)at, (size_t)length };
}

std::string indefinite( unsigned char tag, const std::string &content )
{
    return (char)tag + std::string( "\x80" ) + content + std::string( 2, '\0' );
}

// The same file with indefinite lengths, and with its safes in pieces.
std::string asBer( const std::string &file )
{
    std::string_view content = contentOf( file );
    std::string      version = takeElement( content ), info = takeElement( content ), mac( content );
    std::string_view inside = contentOf( info );
    std::string      oid    = takeElement( inside ), pieces;
    std::string_view safes  = contentOf( contentOf( inside ) );
    for( size_t at = 0; at < safes.size(); at += 100 )
        pieces += octets( std::string( safes.substr( at, 100 ) ) );
    return indefinite( 0x30, version + indefinite( 0x30, oid + indefinite( 0xA0, indefinite( 0x24, pieces ) ) ) + mac );
}

}

TEST( CryPkcs12, FilesWithIndefiniteLengthsAreRead )
{
    std::string file = createdFile( secret, key( KeyKind::p256, 2 ), chainOf( KeyKind::p256 ).leaf, { chainOf( KeyKind::p256 ).root } );
    std::string ber  = asBer( file );
    ASSERT_NE( ber, file );
    EXPECT_TRUE( pkcs12Of( ber, secret ) );
    EXPECT_EQ( readByFamily( ber, secret ), readByFamily( file, secret ) );
    EXPECT_EQ( readByFamily( ber, secret ), readByOpenssl( ber, secret ) );
    EXPECT_EQ( readByFamily( ber, "wrong" ), readByOpenssl( ber, "wrong" ) );
    EXPECT_FALSE( pkcs12Of( ber.substr( 0, ber.size() - 2 ), secret ) );
    // The counts in such a file are checked too.
    std::string costly = asBer( fileOf( { dataSafe( ownBags() ) }, { .password = secret, .says = "10000001" } ) );
    EXPECT_TRUE( readByFamily( costly, secret ).refused() );
    takeErrors();
}
