// The attachments' bytes, written by hand: a one-page PDF, an RTF document that word
// processors open as a .doc, and an XML spreadsheet that spreadsheet programs open as a .xls.
#include "service/site/Attachments.h"

namespace quendrix::service {

namespace {

// The bytes start right after the opening delimiter, so the text begins with the %PDF header; the
// xref table and startxref give byte offsets into this text, so changing any earlier byte moves
// what they point at.
constexpr std::string_view kDataSheet = R"pdf(%PDF-1.4
1 0 obj
<< /Type /Catalog /Pages 2 0 R >>
endobj
2 0 obj
<< /Type /Pages /Kids [3 0 R] /Count 1 >>
endobj
3 0 obj
<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>
endobj
4 0 obj
<< /Length 129 >>
stream
BT /F1 18 Tf 72 770 Td (Quendrix technical data sheet) Tj 0 -28 Td /F1 12 Tf (Model QX-200 machine tool, spindle 8000 rpm.) Tj ET
endstream
endobj
5 0 obj
<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>
endobj
xref
0 6
0000000000 65535 f 
0000000009 00000 n 
0000000058 00000 n 
0000000115 00000 n 
0000000241 00000 n 
0000000421 00000 n 
trailer
<< /Size 6 /Root 1 0 R >>
startxref
491
%%EOF
)pdf";

constexpr std::string_view kInstallGuide = R"rtf({\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0 SimSun;}}
{\info{\title QX-200 installation guide}}
\f0\fs28 QX-200 \u23433?\u35013?\u35828?\u26126?\par
\fs22 1. \u24320?\u31665?\u26816?\u26597?\u38543?\u26426?\u38468?\u20214?\u12290?\par
2. \u25353?\u22522?\u30784?\u22270?\u23433?\u35013?\u22320?\u33050?\u34746?\u26643?\u12290?\par
3. \u25509?\u36890?\u30005?\u28304?\u21069?\u26816?\u26597?\u25509?\u22320?\u12290?\par
}
)rtf";

// Cells typed Number are stored as numbers and the others as text; the mso-application processing
// instruction names the program to open the XML with.
constexpr std::string_view kPriceList = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Worksheet ss:Name="价格表">
  <Table>
   <Row><Cell><Data ss:Type="String">型号</Data></Cell><Cell><Data ss:Type="String">名称</Data></Cell><Cell><Data ss:Type="String">单价（元）</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">QX-200</Data></Cell><Cell><Data ss:Type="String">数控车床</Data></Cell><Cell><Data ss:Type="Number">186000</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">QX-350</Data></Cell><Cell><Data ss:Type="String">立式加工中心</Data></Cell><Cell><Data ss:Type="Number">428000</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">QX-S10</Data></Cell><Cell><Data ss:Type="String">主轴总成</Data></Cell><Cell><Data ss:Type="Number">23500</Data></Cell></Row>
  </Table>
 </Worksheet>
</Workbook>
)xml";

}  // namespace

const std::vector<Attachment>& attachments()
{
    // Built on the first call and never changed, so the pointers findAttachment returns stay valid
    // for the whole run; only the PDF is marked to be shown inline.
    static const std::vector<Attachment> list = {
        {"qx200-datasheet.pdf", "QX-200 技术参数表（PDF）", "application/pdf", true, kDataSheet},
        {"qx200-install.doc", "QX-200 安装说明书（DOC）", "application/msword", false,
         kInstallGuide},
        {"price-list.xls", "2025 年设备价格表（XLS）", "application/vnd.ms-excel", false,
         kPriceList},
    };
    return list;
}

const Attachment* findAttachment(std::string_view name)
{
    // A linear, case-sensitive comparison of the whole name: a different case or a mere prefix of
    // a name finds nothing.
    for (const auto& attachment : attachments())
        if (attachment.name == name)
            return &attachment;
    return nullptr;
}

}  // namespace quendrix::service
