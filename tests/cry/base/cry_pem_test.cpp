#include <cry/cry_pem.h>
#include <cry/internal/cry_pem.h>

#include "support/environment.hpp"
#include "support/text.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <openssl/pem.h>
#include <pb/pb_line_source.h>
#include <pb/pb_mem.h>
#include <pb/pb_runtime.h>
#include <rfc/rfc_base.h>

using namespace support;

namespace
{

pb::Ref<CRY_PEM> pemOf( std::string_view label, std::string_view data )
{
    pb::Ref<CRY_PEM> pem = pb::adopt( cryPemCreate() );
    cryPemSetLabel( pem.handle(), str( label ).get() );
    cryPemSetData( pem.handle(), buf( data ).get() );
    return pem;
}

std::string      labelOf( CRY_PEM *pem ) { return text( pb::adopt( cryPemLabel( pem ) ) ); }
std::string      dataOf( CRY_PEM *pem ) { return bytes( pb::adopt( cryPemData( pem ) ) ); }
bool             isSensitive( CRY_PEM *pem ) { return pbBufferSensitive( pb::adopt( cryPemData( pem ) ).get() ); }
std::string      encoded( const pb::Ref<CRY_PEM> &pem ) { return bytes( pb::adopt( cryPemEncode( pem.get() ) ) ); }
pb::Ref<CRY_PEM> decoded( std::string_view text ) { return pb::adopt( cryPemTryDecode( buf( text ).get() ) ); }

// "LABEL:data" of a block, "(none)" for null.
std::string summary( const pb::Ref<CRY_PEM> &pem ) { return pem ? labelOf( pem.get() ) + ":" + dataOf( pem.get() ) : "(none)"; }
std::string summaryOf( std::string_view text ) { return summary( decoded( text ) ); }

uint32_t random( uint32_t &state )
{
    state ^= state << 13;
    state ^= state >> 17;
    return state ^= state << 5;
}

std::string pattern( size_t size, uint32_t seed = 1 )
{
    std::string data( size, 0 );
    for( char &byte : data )
        byte = (char)random( seed );
    return data;
}

}

TEST( CryPem, StartsEmpty )
{
    pb::Ref<CRY_PEM> pem = pb::adopt( cryPemCreate() );
    EXPECT_EQ( summary( pem ), ":" );
    EXPECT_FALSE( isSensitive( pem.get() ) );
}

TEST( CryPem, EncodesFortyEightBytesAsOneLine )
{
    std::string line( 64, 'A' );
    EXPECT_EQ( encoded( pemOf( "TEST", std::string( 48, 0 ) ) ), "-----BEGIN TEST-----\r\n" + line + "\r\n-----END TEST-----\r\n" );
    EXPECT_EQ( encoded( pemOf( "TEST", std::string( 49, 0 ) ) ), "-----BEGIN TEST-----\r\n" + line + "\r\nAA==\r\n-----END TEST-----\r\n" );
    EXPECT_EQ( encoded( pemOf( "TEST", std::string( 96, 0 ) ) ), "-----BEGIN TEST-----\r\n" + line + "\r\n" + line + "\r\n-----END TEST-----\r\n" );
}

TEST( CryPem, EmptyLabelAndDataEncodeAndDecode )
{
    pb::Ref<CRY_PEM> pem = pb::adopt( cryPemCreate() );
    EXPECT_EQ( encoded( pem ), "-----BEGIN -----\r\n-----END -----\r\n" );
    EXPECT_EQ( summaryOf( encoded( pem ) ), ":" );
    EXPECT_EQ( summaryOf( encoded( pemOf( "", "data" ) ) ), ":data" );
    EXPECT_EQ( summaryOf( encoded( pemOf( "LABEL", "" ) ) ), "LABEL:" );
}

TEST( CryPem, TextIsTheCodecsLinesBetweenTheBoundaries )
{
    pb::Ref<RFC_BASE_OPTIONS> options = pb::adopt( rfcBaseOptionsCreate() );
    rfcBaseOptionsSetFlags( options.handle(), 2 );
    rfcBaseOptionsSetOutputLineLength( options.handle(), 64 );
    rfcBaseOptionsSetOutputNlf( options.handle(), 4 );
    std::vector<size_t> sizes = { 2303, 2304, 2305, 10000 };
    for( size_t size = 0; size < 200; size++ )
        sizes.push_back( size );
    for( size_t size : sizes )
    {
        std::string        data     = pattern( size );
        pb::Ref<PB_STRING> label    = str( "SOME LABEL" );
        pb::Ref<PB_STRING> begin    = pb::adopt( pbStringCreateFromFormatCstr( "-----BEGIN %s-----", -1, label.get() ) );
        pb::Ref<PB_STRING> end      = pb::adopt( pbStringCreateFromFormatCstr( "-----END %s-----", -1, label.get() ) );
        pb::Ref<PB_BUFFER> expected = pb::adopt( pbStringConvertToAscii( begin.get() ) );
        pbBufferAppendBytes( expected.handle(), "\r\n", 2 );
        pbBufferAppend( expected.handle(), pb::adopt( rfcBaseEncodeWithOptions( buf( data ).get(), 3, options.get() ) ).get() );
        pbBufferAppend( expected.handle(), pb::adopt( pbStringConvertToAscii( end.get() ) ).get() );
        pbBufferAppendBytes( expected.handle(), "\r\n", 2 );
        pb::Ref<CRY_PEM> pem = pemOf( "SOME LABEL", data );
        ASSERT_EQ( encoded( pem ), bytes( expected ) ) << size;
        ASSERT_EQ( summaryOf( encoded( pem ) ), "SOME LABEL:" + data ) << size;
    }
}

TEST( CryPem, TextIsOpensslsButForTheLineEnds )
{
    for( size_t size : { 1, 2, 3, 47, 48, 49, 96, 1000, 5000 } )
    {
        std::string data = pattern( size );
        BIO        *bio  = BIO_new( BIO_s_mem() );
        ASSERT_GT( PEM_write_bio( bio, "CERTIFICATE", "", (const unsigned char *)data.data(), (long)size ), 0 );
        char       *memory;
        long        length = BIO_get_mem_data( bio, &memory );
        std::string expected;
        for( char c : std::string_view( memory, (size_t)length ) )
            expected += c == '\n' ? std::string( "\r\n" ) : std::string( 1, c );
        BIO_free( bio );
        EXPECT_EQ( encoded( pemOf( "CERTIFICATE", data ) ), expected ) << size;
    }
}

TEST( CryPem, LinesAreThoseOfTheText )
{
    for( size_t size : { 0, 1, 47, 48, 49, 95, 96, 97, 500 } )
    {
        pb::Ref<CRY_PEM>   pem   = pemOf( "SOME LABEL", pattern( size ) );
        pb::Ref<PB_VECTOR> lines = pb::adopt( cryPemEncodeToStringVector( pem.get() ) );
        std::string        joined;
        for( const std::string &line : texts( lines.get() ) )
            joined += line + "\r\n";
        EXPECT_EQ( joined, encoded( pem ) ) << size;
        EXPECT_EQ( pbVectorLength( lines.get() ), (PB_INT)( 2 + ( size + 47 ) / 48 ) );
        EXPECT_EQ( summary( pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) ) ), summary( pem ) );
    }
}

TEST( CryPem, BlankLinesCommentsAndBlanksAroundLinesDoNotCount )
{
    EXPECT_EQ( summaryOf( "\n\r\n  \t\n# a comment\n   # another\n  -----BEGIN TEST-----  \n\n#in between\n\t aGVs \n\x0B"
                          "bG8=\x0C\n  -----END TEST-----\t\n\n#after\n" ),
        "TEST:hello" );
    EXPECT_EQ( summaryOf( "\xA0-----BEGIN TEST-----\xA0\naGVsbG8=\n-----END TEST-----" ), "TEST:hello" );
    EXPECT_EQ( summaryOf( "#-----BEGIN TEST-----\n-----BEGIN A-----\n-----END A-----" ), "A:" );
}

TEST( CryPem, LinesMayEndInAnyUsualWay )
{
    for( const char *end : { "\n", "\r\n", "\r", "\x85", "\n\n", "\r\r\n" } )
    {
        std::string e = end;
        EXPECT_EQ( summaryOf( "-----BEGIN TEST-----" + e + "aGVs" + e + "bG8=" + e + "-----END TEST-----" ), "TEST:hello" ) << hex( e );
        EXPECT_EQ( summaryOf( "-----BEGIN TEST-----" + e + "aGVs" + e + "bG8=" + e + "-----END TEST-----" + e ), "TEST:hello" ) << hex( e );
    }
    // Other separators end no line.
    for( const char *no : { "\v", "\f", "\xE2\x80\xA8", "\x1C" } )
        EXPECT_EQ( summaryOf( "-----BEGIN TEST-----" + std::string( no ) + "aGVsbG8=\n-----END TEST-----\n" ), "(none)" ) << hex( no );
}

TEST( CryPem, LinesMayHaveAnyLength )
{
    std::string data = pattern( 5000 ), body = bytes( pb::adopt( rfcBaseEncode( buf( data ).get(), 3 ) ) ), columns;
    for( char c : body )
        columns += std::string( 1, c ) + "\n";
    EXPECT_EQ( summaryOf( "-----BEGIN TEST-----\n" + body + "\n-----END TEST-----" ), "TEST:" + data );
    EXPECT_EQ( summaryOf( "-----BEGIN TEST-----\n" + columns + "-----END TEST-----" ), "TEST:" + data );
    std::string label( 4000, 'L' );
    EXPECT_EQ( summaryOf( "-----BEGIN " + label + "-----\nAAAA\n-----END " + label + "-----" ), label + ":" + std::string( 3, 0 ) );
}

TEST( CryPem, LabelsMustBeTheSameInEveryCharacter )
{
    EXPECT_EQ( summaryOf( "-----BEGIN TEST-----\n-----END TEST-----" ), "TEST:" );
    for( const char *other : { "TESt", "test", "TES", "TESTS", "", "TEST TEST", "XEST" } )
        EXPECT_EQ( summaryOf( "-----BEGIN TEST-----\n-----END " + std::string( other ) + "-----" ), "(none)" ) << other;
    EXPECT_EQ( summaryOf( "-----BEGIN -----\n-----END A-----" ), "(none)" );
}

TEST( CryPem, LabelsMustBeLabels )
{
    for( const char *label : { " A", "A ", "A  B", "A- B", "\xC4", "A\x01", "-A" } )
        EXPECT_EQ( summaryOf( "-----BEGIN " + std::string( label ) + "-----\n-----END " + label + "-----" ), "(none)" ) << label;
}

TEST( CryPem, EverythingButOneBlockIsRefused )
{
    const std::string block = "-----BEGIN A-----\naGVsbG8=\n-----END A-----\n";
    EXPECT_EQ( summaryOf( block ), "A:hello" );
    for( const std::string &text : { std::string(), std::string( "\n" ), std::string( "# comment\n\n" ), block + block, "junk\n" + block,
             block + "junk\n", block + "-", std::string( "-----BEGIN A-----" ), std::string( "-----BEGIN A-----\n" ),
             std::string( "-----BEGIN A-----\naGVsbG8=\n" ), std::string( "-----END A-----\n" ), std::string( "-----BEGIN A----\n-----END A-----" ),
             std::string( "----BEGIN A-----\n-----END A-----" ), std::string( "-----BEGIN A-----\n-----END A----" ),
             std::string( "-----BEGIN A-----\n----END A-----" ), std::string( "-----BEGINA-----\n-----ENDA-----" ),
             std::string( "-----begin A-----\n-----end A-----" ), std::string( "-----BEGIN A-----aGVsbG8=-----END A-----" ),
             std::string( "-----BEGIN A----- x\n-----END A-----" ), std::string( "-----BEGIN A-----\n-----END A----- x" ),
             std::string( "-----BEGIN-----\n-----END-----" ), std::string( "-----BEGIN ----\n-----END ----" ) } )
        EXPECT_EQ( summaryOf( text ), "(none)" ) << text;
}

TEST( CryPem, BodyMustBeStrictBase64 )
{
    auto body = []( const std::string &text ) { return summaryOf( "-----BEGIN A-----\n" + text + "\n-----END A-----\n" ); };
    EXPECT_EQ( body( "aGVsbG8=" ), "A:hello" );
    EXPECT_EQ( body( "aGVs\nbG8=" ), "A:hello" );
    EXPECT_EQ( body( "aG\nVs\nbG8\n=" ), "A:hello" );
    EXPECT_EQ( body( "" ), "A:" );
    for( const char *text : { "aGVsbG8", "aGVsbG8==", "aGVsbG9=", "aGVs bG8=", "aGVs=bG8", "aGVsbG8=aGVs", "====", "=", "A===", "A", "AA=A",
             "AA\x80=", "aGVs\tbG8=", "_-__", "aGVsbG8=\nX", "Proc-Type: 4,ENCRYPTED\n\naGVsbG8=", "-----BEGIN B-----", "aGVsbG8=\n-----END",
             "AAAA AAA" } )
        EXPECT_EQ( body( text ), "(none)" ) << text;
}

TEST( CryPem, BoundaryWithinABodyEndsIt )
{
    EXPECT_EQ( summaryOf( "-----BEGIN A-----\n-----BEGIN A-----\n-----END A-----" ), "(none)" );
    EXPECT_EQ( summaryOf( "-----BEGIN A-----\n-----END B-----\n-----END A-----" ), "(none)" );
}

TEST( CryPem, SettersCopyAnObjectThatOthersHold )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", "one" ), other = pem;
    cryPemSetLabel( pem.handle(), str( "B" ).get() );
    EXPECT_NE( pem.get(), other.get() );
    EXPECT_EQ( summary( pem ), "B:one" );
    EXPECT_EQ( summary( other ), "A:one" );
    EXPECT_FALSE( pbObjIsShared( pem.obj() ) );
    EXPECT_FALSE( pbObjIsShared( other.obj() ) );

    pb::Ref<CRY_PEM> third  = other;
    CRY_PEM         *before = pem.get();
    cryPemSetData( pem.handle(), buf( "two" ).get() );
    EXPECT_EQ( pem.get(), before );
    cryPemSetData( third.handle(), buf( "three" ).get() );
    EXPECT_EQ( summary( pem ), "B:two" );
    EXPECT_EQ( summary( other ), "A:one" );
    EXPECT_EQ( summary( third ), "A:three" );
}

TEST( CryPem, SettingWhatAFieldHoldsIsSafe )
{
    pb::Ref<CRY_PEM> pem   = pemOf( "A", "one" );
    PB_STRING       *label = cryPemLabel( pem.get() );
    PB_BUFFER       *data  = cryPemData( pem.get() );
    pbStringRelease( label );
    pbBufferRelease( data );
    cryPemSetLabel( pem.handle(), label );
    cryPemSetData( pem.handle(), data );
    EXPECT_EQ( summary( pem ), "A:one" );
}

TEST( CryPem, EditingWhatAGetterGaveLeavesTheObjectAlone )
{
    pb::Ref<CRY_PEM>   pem   = pemOf( "A", "one" );
    pb::Ref<PB_STRING> label = pb::adopt( cryPemLabel( pem.get() ) );
    pb::Ref<PB_BUFFER> data  = pb::adopt( cryPemData( pem.get() ) );
    pbStringAppendCstr( label.handle(), "X", 1 );
    pbBufferAppendByte( data.handle(), 'X' );
    EXPECT_EQ( summary( pem ), "A:one" );
}

TEST( CryPem, CopiesShareLabelAndData )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", "one" ), copy = pb::adopt( cryPemCreateFrom( pem.get() ) );
    EXPECT_NE( copy.get(), pem.get() );
    EXPECT_TRUE( cryPemEquals( copy.get(), pem.get() ) );
    EXPECT_EQ( pb::adopt( cryPemData( copy.get() ) ).get(), pb::adopt( cryPemData( pem.get() ) ).get() );
    cryPemSetLabel( copy.handle(), str( "B" ).get() );
    EXPECT_EQ( summary( pem ), "A:one" );
}

TEST( CryPem, OrderIsByLabelThenByData )
{
    pb::Ref<CRY_PEM> sorted[] = { pemOf( "", "z" ), pemOf( "A", "" ), pemOf( "A", "a" ), pemOf( "A", "b" ), pemOf( "A B", "a" ), pemOf( "B", "" ) };
    for( int a = 0; a < 6; a++ )
    {
        for( int b = 0; b < 6; b++ )
        {
            PB_INT order = cryPemCompare( sorted[a].get(), sorted[b].get() );
            EXPECT_EQ( order < 0, a < b ) << a << b;
            EXPECT_EQ( order > 0, a > b ) << a << b;
            EXPECT_EQ( cryPemEquals( sorted[a].get(), sorted[b].get() ), a == b );
        }
    }
    EXPECT_TRUE( cryPemEquals( pemOf( "A", "one" ).get(), pemOf( "A", "one" ).get() ) );
    EXPECT_TRUE( cryPemEquals( nullptr, nullptr ) );
    EXPECT_FALSE( cryPemEquals( nullptr, sorted[0].get() ) );
}

TEST( CryPem, AbsentFieldsOrderFirst )
{
    // No function makes such objects. The memory of an object is its header and two pointers.
    constexpr size_t size = sizeof( PB_OBJ ) + 16;
    auto             bare = [] { return pb::adopt( cryPemFrom( pb___ObjCreate( size, cryPemSort() ) ) ); };
    pb::Ref<CRY_PEM> a = bare(), b = bare(), pem = pemOf( "", "" );
    EXPECT_EQ( cryPemCompare( a.get(), b.get() ), 0 );
    EXPECT_EQ( cryPemCompare( a.get(), pem.get() ), -1 );
    EXPECT_EQ( cryPemCompare( pem.get(), a.get() ), 1 );
}

TEST( CryPem, HasNoTextOfItsOwn )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", "one" );
    EXPECT_EQ( text( pb::adopt( cryPemToString( pem.get() ) ) ).substr( 0, 10 ), "CRY_PEM(0x" );
    EXPECT_STREQ( pbSortName( cryPemSort() ), "CRY_PEM" );
    EXPECT_EQ( cryPemFrom( pem.obj() ), pem.get() );
    EXPECT_EQ( cryPemFrom( nullptr ), nullptr );
    EXPECT_EQ( cryPemObj( pem.get() ), pem.obj() );
}

TEST( CryPem, StoreHoldsTheLines )
{
    pb::Ref<CRY_PEM>  pem   = pemOf( "SOME LABEL", pattern( 100 ) );
    pb::Ref<PB_STORE> store = pb::adopt( cryPemStore( pem.get() ) );
    ASSERT_TRUE( pbStoreIsArray( store.get() ) );
    std::vector<std::string> lines = texts( pb::adopt( cryPemEncodeToStringVector( pem.get() ) ).get() );
    ASSERT_EQ( pbStoreLength( store.get() ), (PB_INT)lines.size() );
    for( size_t index = 0; index < lines.size(); index++ )
        EXPECT_EQ( text( pb::adopt( pbStoreValueAt( store.get(), (PB_INT)index ) ) ), lines[index] );
    pb::Ref<CRY_PEM> back = pb::adopt( cryPemTryRestore( store.get() ) );
    EXPECT_TRUE( cryPemEquals( back.get(), pem.get() ) );
}

TEST( CryPem, RestoringSkipsWhatIsNoString )
{
    pb::Ref<PB_STORE> store = pb::adopt( pbStoreCreateArray() );
    pbStoreAppendIntValue( store.handle(), 7 );
    pbStoreAppendValue( store.handle(), str( "-----BEGIN A-----" ).get() );
    pbStoreAppendValueNull( store.handle() );
    pbStoreAppendBoolValue( store.handle(), PB_TRUE );
    pbStoreAppendValue( store.handle(), str( "aGVsbG8=" ).get() );
    pbStoreAppendStore( store.handle(), pb::adopt( pbStoreCreate() ).get() );
    pbStoreAppendValue( store.handle(), str( " # a comment" ).get() );
    pbStoreAppendValue( store.handle(), str( "-----END A-----" ).get() );
    EXPECT_EQ( summary( pb::adopt( cryPemTryRestore( store.get() ) ) ), "A:hello" );
    pbStoreAppendValue( store.handle(), str( "-----END A-----" ).get() );
    EXPECT_EQ( summary( pb::adopt( cryPemTryRestore( store.get() ) ) ), "(none)" );
    EXPECT_EQ( summary( pb::adopt( cryPemTryRestore( pb::adopt( pbStoreCreateArray() ).get() ) ) ), "(none)" );
    EXPECT_EQ( summary( pb::adopt( cryPemTryRestore( pb::adopt( pbStoreCreate() ).get() ) ) ), "(none)" );
}

// The block reader for vectors.

namespace
{

struct Read
{
    bool                     ok;
    std::string              pem;
    std::vector<std::string> left;
};

Read readBlock( pb::Ref<PB_VECTOR> lines )
{
    CRY_PEM *pem = (CRY_PEM *)1;
    bool     ok  = cry___PemTryDecodeFromStringVector( lines.handle(), &pem );
    return { ok, summary( pb::adopt( pem ) ), texts( lines.get() ) };
}

}

TEST( CryPemBlockReader, TakesTheLinesOfOneBlockOffTheFront )
{
    pb::Ref<PB_VECTOR> lines = vec(
        { "# first", " -----BEGIN A-----", "", "aGVs", "bG8= ", "-----END A-----", "#", "-----BEGIN B-----", "\t-----END B-----" } );
    CRY_PEM *pem = nullptr;
    EXPECT_TRUE( cry___PemTryDecodeFromStringVector( lines.handle(), &pem ) );
    EXPECT_EQ( summary( pb::adopt( pem ) ), "A:hello" );
    EXPECT_EQ( texts( lines.get() ), ( std::vector<std::string>{ "-----BEGIN B-----", "-----END B-----" } ) );
    EXPECT_TRUE( cry___PemTryDecodeFromStringVector( lines.handle(), &pem ) );
    EXPECT_EQ( summary( pb::adopt( pem ) ), "B:" );
    EXPECT_EQ( pbVectorLength( lines.get() ), 0 );
    pem = (CRY_PEM *)1;
    EXPECT_TRUE( cry___PemTryDecodeFromStringVector( lines.handle(), &pem ) );
    EXPECT_EQ( pem, nullptr );
}

TEST( CryPemBlockReader, SucceedsWithNothingWhenNoLineIsLeft )
{
    for( const std::vector<std::string> &lines : { std::vector<std::string>{}, { "" }, { "  ", "#x", "\t# y" } } )
    {
        Read read = readBlock( vec( lines ) );
        EXPECT_TRUE( read.ok );
        EXPECT_EQ( read.pem, "(none)" );
        EXPECT_TRUE( read.left.empty() );
    }
}

TEST( CryPemBlockReader, LinesTakenBeforeAFailureStayTaken )
{
    using Lines = std::vector<std::string>;
    const struct
    {
        Lines lines, left;
    } rows[] = {
        { { "-----BEGIN A-----", "" }, { "-----BEGIN A-----" } },                                           // one line is not a block
        { { "junk", "-----BEGIN A-----", "-----END A-----" }, { "-----BEGIN A-----", "-----END A-----" } }, // no BEGIN
        { { "-----BEGIN  A-----", "-----END  A-----" }, { "-----END  A-----" } },                           // not a label
        { { "-----BEGIN A-----", "AAAA", "more" }, {} },                                                    // no END
        { { "-----BEGIN A-----", "-----END B-----", "more" }, { "more" } },                                 // another label
        { { "-----BEGIN A-----", "AAA", "-----END A-----", " more", "#" }, { "more" } },                    // not base 64
    };
    for( const auto &row : rows )
    {
        Read read = readBlock( vec( row.lines ) );
        EXPECT_FALSE( read.ok );
        EXPECT_EQ( read.pem, "(none)" );
        EXPECT_EQ( read.left, row.left ) << row.lines[0];
    }
}

TEST( CryPemBlockReader, LeavesTheVectorToItsOtherHolders )
{
    std::vector<std::string> original = { " # comment", "  -----BEGIN A-----", "-----END A-----  ", "" };
    pb::Ref<PB_VECTOR>       lines = vec( original ), held = lines;
    CRY_PEM                 *pem = nullptr;
    EXPECT_TRUE( cry___PemTryDecodeFromStringVector( lines.handle(), &pem ) );
    EXPECT_EQ( summary( pb::adopt( pem ) ), "A:" );
    EXPECT_NE( lines.get(), held.get() );
    EXPECT_EQ( pbVectorLength( lines.get() ), 0 );
    EXPECT_EQ( texts( held.get() ), original );
    EXPECT_FALSE( pbObjIsShared( held.obj() ) );
}

TEST( CryPemBlockReader, StringsMayHoldAnyText )
{
    for( const char *odd : { "\xC3\xA4", "\xE2\x80\x83", "-----BEGIN \xC3\xA4-----" } )
        EXPECT_EQ( readBlock( vec( { "-----BEGIN A-----", odd, "-----END A-----" } ) ).ok, std::string( odd ) == "\xE2\x80\x83" ) << odd;
    EXPECT_EQ( readBlock( vec( { "\xE3\x80\x80-----BEGIN A-----\xE2\x80\xA8", "aGVs\xC2\xA0", "-----END A-----" } ) ).pem, "A:hel" );
    EXPECT_FALSE( readBlock( vec( { "-----BEGIN A-----", std::string( "AA\0A", 4 ), "-----END A-----" } ) ).ok );
}

TEST( CryPem, DecodingAVectorLeavesItAlone )
{
    std::vector<std::string> original = { " # comment", "  -----BEGIN A-----", "-----END A-----  ", "" };
    pb::Ref<PB_VECTOR>       lines    = vec( original );
    EXPECT_EQ( summary( pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) ) ), "A:" );
    EXPECT_EQ( texts( lines.get() ), original );
}

// The decoder of bytes, compared with the way through the line source.

namespace
{

pb::Ref<PB_VECTOR> linesOf( const pb::Ref<PB_BUFFER> &text )
{
    pb::Ref<PB_BYTE_SOURCE> source     = pb::adopt( pbBufferByteSourceCreate( text.get() ) );
    pb::Ref<PB_CHAR_SOURCE> characters = pb::adopt( pbCharsetCreateCharSource( source.get(), 0, 1 ) );
    pb::Ref<PB_LINE_SOURCE> ls         = pb::adopt( pbNlfLineSourceCreate( characters.get(), 255 ) );
    pb::Ref<PB_VECTOR>      lines      = pb::adopt( pbLineSourceReadLines( ls.get(), PB_INT_MAX ) );
    EXPECT_FALSE( pbLineSourceError( ls.get() ) );
    return lines;
}

// Checks that both ways give the same result; counts the texts that decode.
testing::AssertionResult sameBothWays( const std::string &text, int &blocks, int &vectors )
{
    pb::Ref<PB_BUFFER> buffer = buf( text );
    pb::Ref<PB_VECTOR> lines  = linesOf( buffer );
    pb::Ref<CRY_PEM>   pem = pb::adopt( cryPemTryDecode( buffer.get() ) ), pemByLines = pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) );
    pb::Ref<PB_VECTOR> all        = pb::adopt( cryPemVectorTryDecode( buffer.get() ) );
    pb::Ref<PB_VECTOR> allByLines = pb::adopt( cryPemVectorTryDecodeFromStringVector( lines.get() ) );
    if( !cryPemEquals( pem.get(), pemByLines.get() ) )
        return testing::AssertionFailure() << "single: " << summary( pem ) << " / " << summary( pemByLines ) << " of " << hex( text );
    if( !pbVectorEquals( all.get(), allByLines.get() ) )
        return testing::AssertionFailure() << "all of " << hex( text );
    if( (bool)pem != ( all && pbVectorLength( all.get() ) == 1 ) )
        return testing::AssertionFailure() << "single is not one of all: " << hex( text );
    blocks += (bool)pem;
    vectors += (bool)all;
    return testing::AssertionSuccess();
}

const std::vector<std::string> corpus = {
    "",
    "-----BEGIN A-----\r\naGVsbG8=\r\n-----END A-----\r\n",
    "-----BEGIN -----\n-----END -----\n",
    "# comment\n\n  -----BEGIN RSA PRIVATE KEY-----\naGVs\nbG8=\n-----END RSA PRIVATE KEY-----\n\n",
    "-----BEGIN A-----\r-----END A-----\r-----BEGIN A B-----\rAAAA\r-----END A B-----\r",
    "-----BEGIN A-----\x85"
    "AAAA\x85-----END A-----\x85",
    "\xA0-----BEGIN X-Y-----\xA0\r\n\x0B\x0C\t AQID\r\nBAUG \r\n#\r\n-----END X-Y-----",
    "-----BEGIN CERTIFICATE-----\nAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi8w\nMTI=\n-----END CERTIFICATE-----\n"
    "-----BEGIN X509 CRL-----\nAA==\n-----END X509 CRL-----\n",
};

}

TEST( CryPem, DirectDecoderGivesWhatTheLineReaderGives )
{
    int blocks = 0, vectors = 0;
    for( const std::string &text : corpus )
        EXPECT_TRUE( sameBothWays( text, blocks, vectors ) );
    EXPECT_EQ( blocks, 5 );
    EXPECT_EQ( vectors, (int)corpus.size() );

    const std::string insertions[] = { "\r", "\n", "\r\n", "\x85", "\xA0", "\v", "\f", "\t", " ", "#", "-", "=", "A", std::string( 1, 0 ), "\xC2",
        "\xC2\x85", "\x1C" };
    uint32_t          state        = 20261120;
    int               mutated      = 0;
    blocks = vectors = 0;
    for( int round = 0; round < 6000; round++ )
    {
        std::string text = corpus[1 + random( state ) % ( corpus.size() - 1 )];
        for( uint32_t changes = 1 + random( state ) % 3; changes; changes-- )
        {
            size_t at = random( state ) % ( text.size() + 1 );
            switch( random( state ) % 8 )
            {
            case 0:
                text.resize( at );
                break;
            case 1:
                text.erase( at, 1 );
                break;
            case 2:
                text = text.substr( at ) + text.substr( 0, at );
                break;
            default:
                text.insert( at, insertions[random( state ) % std::size( insertions )] );
            }
        }
        mutated++;
        ASSERT_TRUE( sameBothWays( text, blocks, vectors ) );
    }
    // Both results occurred often.
    EXPECT_GT( blocks, 200 );
    EXPECT_GT( mutated - vectors, 1000 );
    EXPECT_GT( vectors, blocks );
}

// BIOs.

namespace
{

struct Script
{
    std::vector<int>  results; // the most bytes of each call; -1 fails; the last one is repeated
    std::vector<bool> retries; // whether the call asks for a retry
    std::string       text;    // the text that was written, or that is to be read
    bool              eof       = true;
    size_t            calls     = 0;
    int               mostAsked = 0;

    // The result of the next call and its retry flag.
    int next( BIO *bio, int asked )
    {
        size_t index = calls < results.size() ? calls : results.size() - 1;
        bool   retry = retries.empty() ? false : retries[calls < retries.size() ? calls : retries.size() - 1];
        calls++;
        mostAsked = std::max( mostAsked, asked );
        BIO_clear_retry_flags( bio );
        if( retry )
            BIO_set_flags( bio, BIO_FLAGS_SHOULD_RETRY );
        return std::min( results[index], asked );
    }
};

int writeScript( BIO *bio, const char *bytes, int count )
{
    Script &script = *(Script *)BIO_get_data( bio );
    int     taken  = script.next( bio, count );
    if( taken > 0 )
        script.text.append( bytes, (size_t)taken );
    return taken;
}

int readScript( BIO *bio, char *to, int count )
{
    Script &script = *(Script *)BIO_get_data( bio );
    int     given  = script.next( bio, count );
    if( given <= 0 )
        return given;
    given = std::min( given, (int)script.text.size() );
    std::memcpy( to, script.text.data(), (size_t)given );
    script.text.erase( 0, (size_t)given );
    return given;
}

long controlScript( BIO *bio, int command, long, void * )
{
    Script &script = *(Script *)BIO_get_data( bio );
    return command == BIO_CTRL_EOF ? script.eof && script.text.empty() : 1;
}

class ScriptedBio
{
public:
    explicit ScriptedBio( Script &script ) : method( BIO_meth_new( BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "script" ) )
    {
        BIO_meth_set_write( method, writeScript );
        BIO_meth_set_read( method, readScript );
        BIO_meth_set_ctrl( method, controlScript );
        bio = BIO_new( method );
        BIO_set_data( bio, &script );
        BIO_set_init( bio, 1 );
    }
    ~ScriptedBio()
    {
        BIO_free( bio );
        BIO_meth_free( method );
    }
    BIO *get() { return bio; }

private:
    BIO_METHOD *method;
    BIO        *bio;
};

bool        encodeTo( const pb::Ref<CRY_PEM> &pem, Script &script ) { return cry___PemEncodeToBio( pem.get(), ScriptedBio( script ).get() ); }
std::string decodeFrom( Script script ) { return summary( pb::adopt( cry___PemTryDecodeFromBio( ScriptedBio( script ).get() ) ) ); }

}

TEST( CryPemBio, WritesTheTextInPiecesOfAtMostSixteenKilobytes )
{
    pb::Ref<CRY_PEM> pem    = pemOf( "A", pattern( 50000 ) );
    Script           script = { { INT_MAX }, {}, "" };
    EXPECT_TRUE( encodeTo( pem, script ) );
    EXPECT_EQ( script.text, encoded( pem ) );
    EXPECT_EQ( script.mostAsked, 16384 );
    EXPECT_EQ( script.calls, ( script.text.size() + 16383 ) / 16384 );
}

TEST( CryPemBio, ShortWriteGoesOnWhenARetryIsAskedFor )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", pattern( 1000 ) );
    Script           sevens{ { 7 }, { true }, "" };
    EXPECT_TRUE( encodeTo( pem, sevens ) );
    EXPECT_EQ( sevens.text, encoded( pem ) );
    Script stutter{ { -1, 100, 0, -1, INT_MAX }, { true, true, true, true, false }, "" };
    EXPECT_TRUE( encodeTo( pem, stutter ) );
    EXPECT_EQ( stutter.text, encoded( pem ) );
    EXPECT_EQ( stutter.calls, 5u );
}

TEST( CryPemBio, ShortWriteWithoutRetryFails )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", pattern( 1000 ) );
    for( int taken : { -2, -1, 0, 1, 100 } )
    {
        Script script = { { taken }, {}, "" };
        EXPECT_FALSE( encodeTo( pem, script ) ) << taken;
        EXPECT_EQ( script.calls, 1u );
        EXPECT_EQ( script.text, encoded( pem ).substr( 0, (size_t)std::max( taken, 0 ) ) );
    }
    Script second{ { 10, 10 }, { true, false }, "" };
    EXPECT_FALSE( encodeTo( pem, second ) );
    EXPECT_EQ( second.text, encoded( pem ).substr( 0, 20 ) );
}

TEST( CryPemBio, ReadsToTheEndInPieces )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", pattern( 1000 ) );
    for( int piece : { 1, 7, 127, 128, INT_MAX } )
        EXPECT_EQ( decodeFrom( { { piece }, {}, encoded( pem ) } ), summary( pem ) ) << piece;
    Script script = { { INT_MAX }, {}, encoded( pem ) };
    EXPECT_EQ( summary( pb::adopt( cry___PemTryDecodeFromBio( ScriptedBio( script ).get() ) ) ), summary( pem ) );
    EXPECT_EQ( script.mostAsked, 128 );
}

TEST( CryPemBio, ReadIsTriedAgainWhenARetryIsAskedFor )
{
    pb::Ref<CRY_PEM> pem = pemOf( "A", "hello" );
    EXPECT_EQ( decodeFrom( { { -1, 5, -1, 0, 9, INT_MAX }, { true, false, true, true, false }, encoded( pem ) } ), "A:hello" );
}

TEST( CryPemBio, ReadErrorGivesNothing )
{
    std::string text = encoded( pemOf( "A", "hello" ) );
    EXPECT_EQ( decodeFrom( { { -1 }, {}, text } ), "(none)" );
    EXPECT_EQ( decodeFrom( { { 0 }, {}, text } ), "(none)" );
    EXPECT_EQ( decodeFrom( { { 20, -1 }, {}, text } ), "(none)" );
    // All bytes were read, but the BIO never reports the end.
    EXPECT_EQ( decodeFrom( { { (int)text.size(), 0 }, {}, text, false } ), "(none)" );
    EXPECT_EQ( decodeFrom( { { (int)text.size(), 0 }, {}, text, true } ), "A:hello" );
}

TEST( CryPemBio, ReadThatClaimsMoreThanWasAskedForGivesNothing )
{
    BIO_METHOD *method = BIO_meth_new( BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "claim" );
    BIO_meth_set_read( method, []( BIO *, char *to, int count ) {
        std::memset( to, '#', (size_t)count );
        return count + 1;
    } );
    BIO_meth_set_ctrl( method, []( BIO *, int, long, void * ) { return 0L; } );
    BIO *bio = BIO_new( method );
    BIO_set_init( bio, 1 );
    EXPECT_EQ( cry___PemTryDecodeFromBio( bio ), nullptr );
    BIO_free( bio );
    BIO_meth_free( method );
}

TEST( CryPemBio, BlockMustBeTheOnlyOne )
{
    std::string text = encoded( pemOf( "A", "hello" ) );
    EXPECT_EQ( decodeFrom( { { 100 }, {}, text + text } ), "(none)" );
    EXPECT_EQ( decodeFrom( { { 100 }, {}, "junk\n" + text } ), "(none)" );
    EXPECT_EQ( decodeFrom( { { 100 }, {}, "" } ), "(none)" );
    EXPECT_EQ( decodeFrom( { { 100 }, {}, "#\n\n" + text + "\n" } ), "A:hello" );
}

TEST( CryPemBio, MemoryBiosGoThereAndBack )
{
    for( size_t size : { 0, 1, 48, 20000, 100000 } )
    {
        pb::Ref<CRY_PEM> pem = pemOf( "X509 CRL", pattern( size ) );
        BIO             *bio = BIO_new( BIO_s_mem() );
        EXPECT_TRUE( cry___PemEncodeToBio( pem.get(), bio ) );
        EXPECT_EQ( summary( pb::adopt( cry___PemTryDecodeFromBio( bio ) ) ), summary( pem ) );
        BIO_free( bio );
    }
}

// Secrets.

TEST( CryPemSecrets, LabelsThatEndInPrivateKeyMarkTheData )
{
    for( const char *label : { "PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "OPENSSH PRIVATE KEY", "XPRIVATE KEY" } )
    {
        EXPECT_TRUE( isSensitive( pemOf( label, "secret" ).get() ) ) << label;
        EXPECT_TRUE( isSensitive( decoded( encoded( pemOf( label, "secret" ) ) ).get() ) ) << label;
    }
    for( const char *label : { "", "CERTIFICATE", "PUBLIC KEY", "PRIVATE KEYS", "private key", "PRIVATE-KEY", "KEY" } )
    {
        EXPECT_FALSE( isSensitive( pemOf( label, "open" ).get() ) ) << label;
        EXPECT_FALSE( isSensitive( decoded( encoded( pemOf( label, "open" ) ) ).get() ) ) << label;
    }
}

TEST( CryPemSecrets, MarkComesWhicheverFieldIsSetLast )
{
    pb::Ref<PB_BUFFER> data     = buf( "secret" );
    pb::Ref<CRY_PEM>   dataLast = pb::adopt( cryPemCreate() ), labelLast = pb::adopt( cryPemCreate() );
    cryPemSetLabel( dataLast.handle(), str( "PRIVATE KEY" ).get() );
    cryPemSetData( dataLast.handle(), data.get() );
    cryPemSetData( labelLast.handle(), data.get() );
    EXPECT_FALSE( isSensitive( labelLast.get() ) );
    cryPemSetLabel( labelLast.handle(), str( "PRIVATE KEY" ).get() );
    EXPECT_TRUE( isSensitive( dataLast.get() ) );
    EXPECT_TRUE( isSensitive( labelLast.get() ) );
    // The caller's own buffer does not change.
    EXPECT_FALSE( pbBufferSensitive( data.get() ) );
    // The mark cannot be removed.
    cryPemSetLabel( labelLast.handle(), str( "CERTIFICATE" ).get() );
    EXPECT_TRUE( isSensitive( labelLast.get() ) );
}

TEST( CryPemSecrets, MarkGoesAlongWithEveryForm )
{
    pb::Ref<CRY_PEM> pem = pemOf( "PRIVATE KEY", pattern( 100 ) );
    EXPECT_TRUE( isSensitive( pb::adopt( cryPemCreateFrom( pem.get() ) ).get() ) );
    EXPECT_TRUE( pbBufferSensitive( pb::adopt( cryPemEncode( pem.get() ) ).get() ) );
    pb::Ref<PB_VECTOR> lines = pb::adopt( cryPemEncodeToStringVector( pem.get() ) );
    pb::Ref<PB_STORE>  store = pb::adopt( cryPemStore( pem.get() ) );
    for( PB_INT index = 1; index < pbVectorLength( lines.get() ) - 1; index++ )
    {
        EXPECT_TRUE( pbStringSensitive( pbStringFrom( pb___VectorPeekObjAt( lines.get(), index ) ) ) ) << index;
        EXPECT_TRUE( pbStringSensitive( pb::adopt( pbStoreValueAt( store.get(), index ) ).get() ) ) << index;
    }
    EXPECT_TRUE( isSensitive( pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) ).get() ) );
    EXPECT_TRUE( isSensitive( pb::adopt( cryPemTryRestore( store.get() ) ).get() ) );
    Script script = { { 128 }, {}, encoded( pem ) };
    EXPECT_TRUE( isSensitive( pb::adopt( cry___PemTryDecodeFromBio( ScriptedBio( script ).get() ) ).get() ) );
}

TEST( CryPemSecrets, MarkOfATextGoesOverToWhatItHolds )
{
    pb::Ref<PB_BUFFER> text = buf( encoded( pemOf( "CERTIFICATE", "not open" ) ) );
    pbBufferSetSensitive( text.handle() );
    EXPECT_TRUE( isSensitive( pb::adopt( cryPemTryDecode( text.get() ) ).get() ) );
    pb::Ref<PB_VECTOR> lines  = vec( { "-----BEGIN A-----", "AAAA", "-----END A-----" } );
    pb::Ref<PB_STRING> secret = str( "AAAA" );
    pbStringSetSensitive( secret.handle() );
    EXPECT_FALSE( isSensitive( pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) ).get() ) );
    pbVectorSetObjAt( lines.handle(), 1, secret.obj() );
    EXPECT_TRUE( isSensitive( pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) ).get() ) );
}

// The text of a BIO may be secret. This is known only after the label was read.
TEST( CryPemSecrets, OpenBlocksFromBiosAreNotMarked )
{
    Script script = { { 128 }, {}, encoded( pemOf( "CERTIFICATE", "open" ) ) };
    EXPECT_FALSE( isSensitive( pb::adopt( cry___PemTryDecodeFromBio( ScriptedBio( script ).get() ) ).get() ) );
}

namespace
{

// Searches memory that is given back for pieces of the secret.
struct Inspector
{
    std::vector<std::string> pieces;
    int                      freed = 0;
    int                      found = 0;

    void inspect( void *memory )
    {
        freed++;
        for( const std::string &piece : pieces )
            found += memmem( memory, malloc_usable_size( memory ), piece.data(), piece.size() ) != nullptr;
    }
} inspector;

// Zeroed, so that older content is not counted.
void *inspectedAlloc( size_t size ) { return std::calloc( 1, size ); }
void  inspectedFree( void *memory )
{
    inspector.inspect( memory );
    std::free( memory );
}
void *inspectedRealloc( void *memory, size_t size )
{
    void *moved = std::calloc( 1, size );
    if( memory )
    {
        std::memcpy( moved, memory, std::min( size, malloc_usable_size( memory ) ) );
        inspectedFree( memory );
    }
    return moved;
}

// Adds sixteen bytes from every part of a text.
void addPieces( const std::string &text )
{
    for( size_t at = 0; at + 16 <= text.size(); at += 24 )
        inspector.pieces.push_back( text.substr( at, 16 ) );
}

void encodeAndDecodeKey( const std::string &key, std::string_view label )
{
    pb::Ref<PB_BUFFER> data = buf( key );
    pbBufferSetSensitive( data.handle() );
    pb::Ref<CRY_PEM> pem = pb::adopt( cryPemCreate() );
    cryPemSetLabel( pem.handle(), str( label ).get() );
    cryPemSetData( pem.handle(), data.get() );
    pb::Ref<CRY_PEM> copy = pb::adopt( cryPemCreateFrom( pem.get() ) );
    cryPemSetData( copy.handle(), buf( "" ).get() );

    pb::Ref<PB_BUFFER> text  = pb::adopt( cryPemEncode( pem.get() ) );
    pb::Ref<PB_VECTOR> lines = pb::adopt( cryPemEncodeToStringVector( pem.get() ) );
    pb::Ref<PB_STORE>  store = pb::adopt( cryPemStore( pem.get() ) );
    pb::Ref<PB_VECTOR> two   = pb::adopt( pbVectorCreate() );
    pbVectorAppendObj( two.handle(), pem.obj() );
    pbVectorAppendObj( two.handle(), pem.obj() );
    pb::Ref<PB_BUFFER> twoText  = pb::adopt( cryPemVectorEncode( two.get() ) );
    pb::Ref<PB_VECTOR> twoLines = pb::adopt( cryPemVectorEncodeToStringVector( two.get() ) );

    EXPECT_TRUE( pb::adopt( cryPemTryDecode( text.get() ) ) );
    EXPECT_TRUE( pb::adopt( cryPemTryDecodeFromStringVector( lines.get() ) ) );
    EXPECT_TRUE( pb::adopt( cryPemTryRestore( store.get() ) ) );
    EXPECT_TRUE( pb::adopt( cryPemVectorTryDecode( twoText.get() ) ) );
    EXPECT_TRUE( pb::adopt( cryPemVectorTryDecodeFromStringVector( twoLines.get() ) ) );
    // A block that fails only at its end was also read.
    EXPECT_FALSE( pb::adopt( cryPemTryDecode( twoText.get() ) ) );
    pbBufferDelInner( text.handle(), pbBufferLength( text.get() ) - 10, 10 );
    EXPECT_FALSE( pb::adopt( cryPemTryDecode( text.get() ) ) );

    CRY_PEM *block = nullptr;
    EXPECT_TRUE( cry___PemTryDecodeFromStringVector( twoLines.handle(), &block ) );
    pb::adopt( block );
    BIO *bio = BIO_new( BIO_s_mem() );
    EXPECT_TRUE( cry___PemEncodeToBio( pem.get(), bio ) );
    EXPECT_TRUE( pb::adopt( cry___PemTryDecodeFromBio( bio ) ) );
    BIO_free( bio );
}

}

TEST( CryPemSecrets, PrivateKeysLeaveNothingInFreedMemory )
{
    std::string keys[] = { pattern( 48, 7 ), pattern( 1200, 8 ), pattern( 5000, 9 ) };
    for( const std::string &key : keys )
    {
        addPieces( key );
        addPieces( bytes( pb::adopt( rfcBaseEncode( buf( key ).get(), RFC_BASE_64 ) ) ) );
    }
    constexpr PB_MEM_ALLOCATOR inspected = { inspectedAlloc, inspectedRealloc, inspectedFree };
    pbRuntimeStop();
    pbMemSetAllocator( &inspected );
    startFamily();
    for( const std::string &key : keys )
        encodeAndDecodeKey( key, "PRIVATE KEY" );
    int found = inspector.found, freed = inspector.freed;
    // The inspector finds a secret that is not marked.
    pb::adopt( pbBufferCreateFromBytes( keys[1].data(), 1200 ) );
    int foundOpen = inspector.found - found;
    pbRuntimeStop();
    pbMemSetAllocator( nullptr );
    startFamily();
    EXPECT_EQ( found, 0 );
    EXPECT_GT( freed, 500 );
    EXPECT_GT( foundOpen, 40 );
}
